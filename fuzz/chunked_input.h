// The layout of a fuzz input: one selector byte, then chunks of controller
// bytes, each after a header byte that gives its length and the quiet time
// before it. The seed writer encodes with the same rules the targets decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "incoming_stream.h"

namespace talvex::fuzz {

struct ChunkedInput {
    std::uint8_t selector = 0;
    fake::Script chunks;
};

// The header's low 6 bits are the length less one, its top 2 bits pick the
// quiet time: none, a pause within a reply, one that ends a serial read, one
// beyond the 1000 ms no-byte limit.
inline constexpr std::uint32_t kQuietTimes[] = {0, 20, 400, 1100};
inline constexpr std::size_t kMaxChunk = 64;

// Selector bit 7: the line drops or the peer closes after the last chunk.
inline constexpr std::uint8_t kHangUpAtEnd = 0x80;

ChunkedInput Decode(const std::uint8_t* data, std::size_t size);

// `bytes` in whole chunks with no quiet time, after `selector`.
std::vector<std::uint8_t> Encode(std::uint8_t selector, const std::vector<std::uint8_t>& bytes);

}  // namespace talvex::fuzz
