// Arbitrary host bytes, in arbitrary chunks and pauses, cut into frames by
// the simulator's frame reader: every byte comes out once, as a frame or as
// a rejected run, in order.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "chunked_input.h"
#include "sim/frame_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using talvex::sim::FrameReader;
    const talvex::fuzz::ChunkedInput input = talvex::fuzz::Decode(data, size);
    FrameReader reader;
    FrameReader::Clock::time_point now{};
    std::vector<std::uint8_t> sent;
    std::vector<std::uint8_t> out;
    const auto drain = [&](std::optional<talvex::sim::ReadResult> result) {
        for (; result; result = reader.Next()) {
            if (!result->rejected && result->bytes.size() < 5) {
                std::abort();
            }
            out.insert(out.end(), result->bytes.begin(), result->bytes.end());
        }
    };
    for (const talvex::fake::Chunk& chunk : input.chunks) {
        now += std::chrono::milliseconds{chunk.silenceMs};
        drain(reader.Expire(now));
        reader.Append(chunk.bytes, now);
        sent.insert(sent.end(), chunk.bytes.begin(), chunk.bytes.end());
        drain(reader.Next());
    }
    now += FrameReader::kIncompleteLimit + std::chrono::milliseconds{1};
    drain(reader.Expire(now));
    if (out != sent || reader.Deadline().has_value()) {
        std::abort();
    }
    return 0;
}
