// Heap allocations made by the calling thread, counted by hooks on malloc,
// calloc and realloc (operator new reaches them too), so that a benchmark
// can show whether the library allocates on its own path.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace talvex::bench {

std::uint64_t AllocationsOnThisThread();

// Sets the "allocs" counter to the allocations per iteration made on this
// thread since `start`, a value of AllocationsOnThisThread().
void ReportAllocations(benchmark::State& state, std::uint64_t start);

}  // namespace talvex::bench
