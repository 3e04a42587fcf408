// Frames for the unit tests, written as the wire carries them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/crc16.h"

namespace talvex::test {

using ByteVector = std::vector<std::uint8_t>;

// "05 00 47 35 36" -> the five bytes.
inline ByteVector Hex(std::string_view text)
{
    ByteVector bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A character other than a space starts a pair of digits. In "05 00", index 0 gives 0x05,
        // the extra step skips the '5', and the loop moves on to the space. Text that is not
        // hexadecimal makes std::stoi throw.
        if (text[at] != ' ') {
            bytes.push_back(
                static_cast<std::uint8_t>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16)));
            ++at;
        }
    }
    return bytes;
}

// A whole frame: Len, address, command or status, data, CRC low, CRC high.
inline ByteVector Frame(std::uint8_t address, std::uint8_t commandOrStatus, ByteVector data = {})
{
    // The five extra bytes are length, address, command and two CRC bytes, so three data bytes
    // give a length of 8. At most 250 data bytes fit, as 251 would wrap the length to 0.
    ByteVector frame(data.size() + 5);
    frame[0] = static_cast<std::uint8_t>(frame.size());
    frame[1] = address;
    frame[2] = commandOrStatus;
    std::copy(data.begin(), data.end(), frame.begin() + 3);
    // The CRC covers everything before it, the length included, so it must be stored last.
    link::StoreCrc16(frame.data(), static_cast<int>(frame.size()) - 2);
    return frame;
}

// Bit 0 is the lowest, so bit 3 toggles 0x08. The bytes are taken by value and the caller's frame
// stays intact.
inline ByteVector WithBitFlipped(ByteVector bytes, std::size_t byte, int bit)
{
    bytes[byte] = static_cast<std::uint8_t>(bytes[byte] ^ (1U << bit));
    return bytes;
}

inline ByteVector Joined(ByteVector first, const ByteVector& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The range from + count must lie within the bytes, as nothing here checks it.
inline ByteVector Slice(const ByteVector& bytes, std::size_t from, std::size_t count)
{
    return ByteVector(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                      bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

}  // namespace talvex::test
