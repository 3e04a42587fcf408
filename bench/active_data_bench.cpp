// GetActiveData on a network link with data waiting, beside one plain read
// of the same waiting bytes. The controller's side writes the bytes between
// calls, outside the timed part, so each call finds them already there.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "Talvex.h"
#include "allocation_counter.h"
#include "bytes.h"
#include "controller_frames.h"
#include "media.h"

namespace talvex::bench {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// False when the bytes could not be written within one second of the call; both benchmarks then
// stop with an error instead of timing a call that has nothing to read.
bool Push(test::TcpListener& controller, const Bytes& data)
{
    return controller.Write(data.data(), static_cast<int>(data.size()),
                            test::PeerClock::now() + std::chrono::seconds(1));
}

// Argument: the bytes waiting at each call.
void GetActiveDataWaiting(benchmark::State& state)
{
    const Bytes data = test::Sequence(0x01, static_cast<std::size_t>(state.range(0)));
    test::TcpListener controller;
    // The probe needs an answer; afterwards this thread plays the controller.
    std::optional<AnsweringPeer> prober;
    prober.emplace(controller, ControllerAnswers());
    const LibraryLink link = Tcp::OpenLibrary(controller);
    // The peer has to be gone before the first Push, since both would otherwise act on the same
    // controller connection.
    prober.reset();
    if (!link.IsOpen()) {
        state.SkipWithError("the link did not open");
        return;
    }
    std::vector<unsigned char> received(TALVEX_ACTIVE_DATA_NET_SIZE);
    std::int64_t bytes = 0;
    // Taken once the link and the buffer exist, so their allocations stay out of the count. Push
    // runs on this thread inside the loop, so anything it allocates is counted too.
    const std::uint64_t allocations = AllocationsOnThisThread();
    for ([[maybe_unused]] auto _ : state) {
        if (!Push(controller, data)) {
            state.SkipWithError("the controller could not send");
            break;
        }
        int length = 0;
        const Clock::time_point start = Clock::now();
        const int result = GetActiveData(received.data(), &length, link.Handle());
        state.SetIterationTime(SecondsSince(start));
        if (result != RESULT_OK) {
            state.SkipWithError("GetActiveData failed");
            break;
        }
        // Counts what the call returned, not what was pushed: 37 bytes from each of 1,000 calls
        // make 37,000 for the byte rate.
        bytes += length;
    }
    ReportAllocations(state, allocations);
    state.SetBytesProcessed(bytes);
}

// Argument: the bytes waiting at each read.
void RawReadWaiting(benchmark::State& state)
{
    const Bytes data = test::Sequence(0x01, static_cast<std::size_t>(state.range(0)));
    test::TcpListener controller;
    const RawLink link = RawLink::Tcp(controller.Port());
    // RawLink connects before the controller accepts, which one thread can do because the
    // listening socket queues the finished connection. A link that failed to open skips the Accept
    // and its wait of up to one second.
    if (!link.IsOpen() || !controller.Accept(test::PeerClock::now() + std::chrono::seconds(1))) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<std::uint8_t> received(TALVEX_ACTIVE_DATA_NET_SIZE);
    std::int64_t bytes = 0;
    for ([[maybe_unused]] auto _ : state) {
        if (!Push(controller, data)) {
            state.SkipWithError("the controller could not send");
            break;
        }
        const Clock::time_point start = Clock::now();
        const int count = link.ReadOnce(received.data(), static_cast<int>(received.size()));
        state.SetIterationTime(SecondsSince(start));
        if (count <= 0) {
            state.SkipWithError("the read failed");
            break;
        }
        bytes += count;
    }
    state.SetBytesProcessed(bytes);
}

constexpr std::int64_t kTypical = 37;
// Equal to the size of both receive buffers, so a larger argument could not be taken in by one
// call.
constexpr std::int64_t kLargest = TALVEX_ACTIVE_DATA_NET_SIZE;

// Manual time makes the library report the SetIterationTime values; the default would time the
// whole loop body, Push included.
BENCHMARK(GetActiveDataWaiting)
    ->Name("tcp/GetActiveData")
    ->Arg(kTypical)
    ->Arg(kLargest)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RawReadWaiting)
    ->Name("tcp/raw_read")
    ->Arg(kTypical)
    ->Arg(kLargest)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace talvex::bench
