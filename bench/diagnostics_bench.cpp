// What the error detail costs a call that succeeds: every export forgets the
// thread's last failure as it starts, one thread-local store. GetLibraryVersion
// does nothing else; fnTalvex, which keeps no detail, is the floor of a call
// into the library.
#include <benchmark/benchmark.h>

#include "Talvex.h"

namespace talvex::bench {
namespace {

void ExportThatForgetsTheDetail(benchmark::State& state)
{
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(GetLibraryVersion());
    }
}

void ExportAlone(benchmark::State& state)
{
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(fnTalvex());
    }
}

BENCHMARK(ExportThatForgetsTheDetail)->Name("detail/GetLibraryVersion");
BENCHMARK(ExportAlone)->Name("floor/fnTalvex");

}  // namespace
}  // namespace talvex::bench
