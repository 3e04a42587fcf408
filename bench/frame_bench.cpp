// The frame code on its own: Crc16 over a typical and the largest reply, as
// the reply check runs it, and building a request frame in the transmit area.
// Each has a floor that touches the same bytes once: a sum for the CRC, a
// copy for the frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

#include "crc16.h"
#include "link/exchange.h"
#include "link/link.h"
#include "link/protocol.h"

namespace talvex::bench {
namespace {

constexpr int kIdentityReply = link::kIdentityReplyLength;
constexpr int kLongestReply = 255;

// Two bytes of room behind the frame, where Crc16 stores its result.
std::vector<std::uint8_t> FrameBytes(int length)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length) + 2);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

// Argument: the frame's length.
void Crc16OverReply(benchmark::State& state)
{
    const auto length = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> frame = FrameBytes(length);
    for ([[maybe_unused]] auto _ : state) {
        protocol::StoreCrc16(frame.data(), length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * length);
}

// Argument: the frame's length.
void SumOverReply(benchmark::State& state)
{
    const auto length = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> frame = FrameBytes(length);
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
        unsigned sum = 0;
        for (int i = 0; i < length; ++i) {
            sum += frame[static_cast<std::size_t>(i)];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * length);
}

// Argument: the number of data bytes.
void BuildRequestFrame(benchmark::State& state)
{
    const auto port = std::make_unique<link::Link>();
    const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
    const std::span<const std::uint8_t> segment(data);
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(link::BuildFrame(*port, 0x00, link::kCmdSetDocument, {segment}));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) + link::kFrameOverhead));
}

// Argument: the number of data bytes.
void CopyRequestFrame(benchmark::State& state)
{
    const auto length = static_cast<std::size_t>(state.range(0) + link::kFrameOverhead);
    const std::vector<std::uint8_t> frame(length, 0x5A);
    std::vector<std::uint8_t> transmitArea(link::kTransmitAreaSize);
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(frame.data());
        std::memcpy(transmitArea.data(), frame.data(), length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(length));
}

BENCHMARK(Crc16OverReply)->Name("Crc16")->Arg(kIdentityReply)->Arg(kLongestReply);
BENCHMARK(SumOverReply)->Name("floor/read_bytes")->Arg(kIdentityReply)->Arg(kLongestReply);
BENCHMARK(BuildRequestFrame)->Name("BuildFrame")->Arg(0)->Arg(link::kMaxCommandData);
BENCHMARK(CopyRequestFrame)->Name("floor/copy_frame")->Arg(0)->Arg(link::kMaxCommandData);

}  // namespace
}  // namespace talvex::bench
