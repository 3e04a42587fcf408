// One command exchange through the library, on loopback TCP and on a pty,
// each beside the floor: the same request and reply bytes over a plain
// descriptor to the same answering controller.
//
// On a pty the library's reads keep the serial time-outs: a read of 60 bytes
// ends 10 ms after the last byte unless all 60 arrived. A reply that is not a
// multiple of 60 bytes therefore completes about 10 ms after its last byte,
// by design; a reply of four whole reads shows the cost without that wait.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Talvex.h"
#include "allocation_counter.h"
#include "controller_frames.h"
#include "media.h"

namespace talvex::bench {
namespace {

template <class Medium>
void GetControllerInfoExchange(benchmark::State& state)
{
    Controller<Medium> controller(ControllerAnswers());
    const LibraryLink link = Medium::OpenLibrary(controller.transport);
    if (!link.IsOpen()) {
        state.SkipWithError("the link did not open");
        return;
    }
    unsigned char address = kAddress;
    unsigned char info[3] = {};
    unsigned char flags = 0;
    const std::uint64_t allocations = AllocationsOnThisThread();
    for ([[maybe_unused]] auto _ : state) {
        if (GetControllerInfo(&address, &info[0], &info[1], &info[2], &flags, link.Handle()) !=
            RESULT_OK) {
            state.SkipWithError("GetControllerInfo failed");
            break;
        }
    }
    ReportAllocations(state, allocations);
}

// Argument: the reply's length in bytes.
template <class Medium>
void GetReadParameterExchange(benchmark::State& state)
{
    Controller<Medium> controller(ControllerAnswers(static_cast<int>(state.range(0))));
    const LibraryLink link = Medium::OpenLibrary(controller.transport);
    if (!link.IsOpen()) {
        state.SkipWithError("the link did not open");
        return;
    }
    unsigned char address = kAddress;
    unsigned char params[5] = {};
    unsigned char pair[2] = {};
    unsigned char bitLen = 0;
    unsigned char bitData[TALVEX_BIT_DATA_SIZE] = {};
    unsigned char flags = 0;
    const std::uint64_t allocations = AllocationsOnThisThread();
    for ([[maybe_unused]] auto _ : state) {
        if (GetReadParameter(&address, &params[0], &params[1], &params[2], &params[3], &params[4],
                             pair, &bitLen, bitData, &flags, link.Handle()) != RESULT_OK) {
            state.SkipWithError("GetReadParameter failed");
            break;
        }
    }
    ReportAllocations(state, allocations);
}

void RawRoundTrips(benchmark::State& state,
                   const RawLink& link,
                   const Bytes& request,
                   int replyLength)
{
    if (!link.IsOpen()) {
        state.SkipWithError("the descriptor did not open");
        return;
    }
    std::uint8_t reply[kLongestReply] = {};
    for ([[maybe_unused]] auto _ : state) {
        if (!link.RoundTrip(request, reply, replyLength)) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
}

template <class Medium>
void IdentityRoundTrip(benchmark::State& state)
{
    Controller<Medium> controller(ControllerAnswers());
    RawRoundTrips(state, Medium::OpenRaw(controller.transport), IdentityRequest(),
                  kIdentityReplyLength);
}

// Argument: the reply's length in bytes.
template <class Medium>
void ReadParameterRoundTrip(benchmark::State& state)
{
    const auto replyLength = static_cast<int>(state.range(0));
    Controller<Medium> controller(ControllerAnswers(replyLength));
    RawRoundTrips(state, Medium::OpenRaw(controller.transport), ReadParameterRequest(),
                  replyLength);
}

// Four serial reads of 60 bytes, each ended by its last byte.
constexpr int kWholeReadsReply = 240;

constexpr auto kUnit = benchmark::kMicrosecond;

BENCHMARK_TEMPLATE(GetControllerInfoExchange, Tcp)->Name("tcp/GetControllerInfo/8")->Unit(kUnit);
BENCHMARK_TEMPLATE(IdentityRoundTrip, Tcp)->Name("tcp/raw_round_trip/8")->Unit(kUnit);
BENCHMARK_TEMPLATE(GetReadParameterExchange, Tcp)
    ->Name("tcp/GetReadParameter")
    ->Arg(kLongestReply)
    ->Unit(kUnit);
BENCHMARK_TEMPLATE(ReadParameterRoundTrip, Tcp)
    ->Name("tcp/raw_round_trip")
    ->Arg(kLongestReply)
    ->Unit(kUnit);

BENCHMARK_TEMPLATE(GetControllerInfoExchange, Pty)->Name("pty/GetControllerInfo/8")->Unit(kUnit);
BENCHMARK_TEMPLATE(IdentityRoundTrip, Pty)->Name("pty/raw_round_trip/8")->Unit(kUnit);
BENCHMARK_TEMPLATE(GetReadParameterExchange, Pty)
    ->Name("pty/GetReadParameter")
    ->Arg(kWholeReadsReply)
    ->Arg(kLongestReply)
    ->Unit(kUnit);
BENCHMARK_TEMPLATE(ReadParameterRoundTrip, Pty)
    ->Name("pty/raw_round_trip")
    ->Arg(kWholeReadsReply)
    ->Arg(kLongestReply)
    ->Unit(kUnit);

}  // namespace
}  // namespace talvex::bench
