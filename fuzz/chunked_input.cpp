/*
 * Turns a flat fuzz input into a selector and a script of timed chunks, and packs plain bytes into
 * the same layout for seeds.
 */
#include "chunked_input.h"

#include <algorithm>

namespace talvex::fuzz {

ChunkedInput Decode(const std::uint8_t* data, std::size_t size)
{
    ChunkedInput input;
    if (size == 0) {
        return input;
    }
    input.selector = data[0];
    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t header = data[at++];
        // The minimum with the bytes left keeps a cut-off last chunk inside the input. Header 0x45
        // asks for 6 bytes after 20 ms; a header in last place gives an empty chunk.
        const std::size_t length = std::min<std::size_t>((header & 0x3F) + 1, size - at);
        input.chunks.push_back(
            fake::Data({data + at, data + at + length}, kQuietTimes[header >> 6]));
        at += length;
    }
    if ((input.selector & kHangUpAtEnd) != 0) {
        input.chunks.push_back(fake::HangUp());
    }
    return input;
}

std::vector<std::uint8_t> Encode(std::uint8_t selector, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> encoded{selector};
    for (std::size_t at = 0; at < bytes.size(); at += kMaxChunk) {
        const std::size_t length = std::min(kMaxChunk, bytes.size() - at);
        // Length less one leaves the top two bits zero, so 70 bytes get the headers 0x3F and 0x05.
        encoded.push_back(static_cast<std::uint8_t>(length - 1));
        encoded.insert(encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    return encoded;
}

}  // namespace talvex::fuzz
