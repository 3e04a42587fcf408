// The latency that talvex-spy adds: one request and its reply through the
// spy, printing each frame, beside the same round trip straight to the same
// answering controller, over loopback TCP and over ptys. The difference of
// each pair of figures is what a host behind the spy waits for more.
#include <benchmark/benchmark.h>

#include "controller_frames.h"
#include "media.h"
#include "spy_relay.h"

namespace talvex::bench {
namespace {

RawLink OpenThroughSpy(const SpyRelay& spy, Tcp /*medium*/)
{
    return RawLink::Tcp(spy.Port());
}

RawLink OpenThroughSpy(const SpyRelay& spy, Pty /*medium*/)
{
    return RawLink::Pty(spy.Pty());
}

SpyRelay StartSpy(test::TcpListener& transport)
{
    return SpyRelay::Tcp(transport.Port());
}

SpyRelay StartSpy(test::PtyDevice& transport)
{
    return SpyRelay::Serial(transport.DevicePath());
}

void RoundTrips(benchmark::State& state, const RawLink& link)
{
    if (!link.IsOpen()) {
        state.SkipWithError("the descriptor did not open");
        return;
    }
    const Bytes request = IdentityRequest();
    std::uint8_t reply[kLongestReply] = {};
    for ([[maybe_unused]] auto _ : state) {
        if (!link.RoundTrip(request, reply, kIdentityReplyLength)) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
}

template <class Medium>
void Direct(benchmark::State& state)
{
    Controller<Medium> controller(ControllerAnswers());
    RoundTrips(state, Medium::OpenRaw(controller.transport));
}

template <class Medium>
void ThroughSpy(benchmark::State& state)
{
    Controller<Medium> controller(ControllerAnswers());
    const SpyRelay spy = StartSpy(controller.transport);
    if (!spy.IsRunning()) {
        state.SkipWithError("talvex-spy did not start");
        return;
    }
    RoundTrips(state, OpenThroughSpy(spy, Medium{}));
}

constexpr auto kUnit = benchmark::kMicrosecond;

BENCHMARK_TEMPLATE(Direct, Tcp)->Name("tcp/direct/8")->Unit(kUnit);
BENCHMARK_TEMPLATE(ThroughSpy, Tcp)->Name("tcp/through_spy/8")->Unit(kUnit);
BENCHMARK_TEMPLATE(Direct, Pty)->Name("pty/direct/8")->Unit(kUnit);
BENCHMARK_TEMPLATE(ThroughSpy, Pty)->Name("pty/through_spy/8")->Unit(kUnit);

}  // namespace
}  // namespace talvex::bench
