// Opening and closing a network link (connect, identity probe, shutdown and
// close) beside a plain connect and close, and a plain connect, probe round
// trip and close, all to the same answering controller.
//
// Every cycle leaves a loopback port in TIME_WAIT for a minute; a fixed
// number of cycles keeps each run far inside the ephemeral port range.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Talvex.h"
#include "allocation_counter.h"
#include "controller_frames.h"
#include "media.h"

namespace talvex::bench {
namespace {

constexpr benchmark::IterationCount kCycles = 1000;

void OpenCloseCycle(benchmark::State& state)
{
    Controller<Tcp> controller(ControllerAnswers());
    const std::uint64_t allocations = AllocationsOnThisThread();
    for ([[maybe_unused]] auto _ : state) {
        unsigned char address = kAddress;
        int handle = -1;
        if (OpenNetPort(controller.transport.Port(), "127.0.0.1", &address, &handle) != RESULT_OK) {
            state.SkipWithError("OpenNetPort failed");
            break;
        }
        CloseNetPort(handle);
    }
    ReportAllocations(state, allocations);
}

void RawConnectClose(benchmark::State& state)
{
    Controller<Tcp> controller(ControllerAnswers());
    for ([[maybe_unused]] auto _ : state) {
        const RawLink link = RawLink::Tcp(controller.transport.Port());
        if (!link.IsOpen()) {
            state.SkipWithError("connect failed");
            break;
        }
    }
}

void RawConnectProbeClose(benchmark::State& state)
{
    Controller<Tcp> controller(ControllerAnswers());
    const Bytes probe = IdentityRequest();
    std::uint8_t reply[kIdentityReplyLength] = {};
    for ([[maybe_unused]] auto _ : state) {
        const RawLink link = RawLink::Tcp(controller.transport.Port());
        if (!link.IsOpen() || !link.RoundTrip(probe, reply, kIdentityReplyLength)) {
            state.SkipWithError("connect or probe failed");
            break;
        }
    }
}

constexpr auto kUnit = benchmark::kMicrosecond;

BENCHMARK(OpenCloseCycle)->Name("tcp/OpenNetPort+CloseNetPort")->Iterations(kCycles)->Unit(kUnit);
BENCHMARK(RawConnectClose)->Name("tcp/raw_connect_close")->Iterations(kCycles)->Unit(kUnit);
BENCHMARK(RawConnectProbeClose)
    ->Name("tcp/raw_connect_probe_close")
    ->Iterations(kCycles)
    ->Unit(kUnit);

}  // namespace
}  // namespace talvex::bench
