/*
 * Builds complete frames with a valid checksum, and damages copies of them for error tests.
 * Request and Reply share one layout and differ only in what the third byte means. Corrupt works
 * through WithBitFlipped and leaves the CRC as it was, so the frame no longer checks out.
 */
#include "frames.h"

#include <algorithm>
#include <utility>

namespace talvex::test {
namespace {

constexpr std::size_t kFrameHead = 3;      // Len, address, command or status
constexpr std::size_t kFrameOverhead = 5;  // the head and two CRC bytes

Bytes FrameOf(std::uint8_t address, std::uint8_t commandOrStatus, const Bytes& data)
{
    Bytes frame(kFrameHead + data.size());
    // The length counts the whole frame including itself: 5 without data, 7 with two data bytes.
    // One byte holds it, so at most 250 data bytes fit.
    frame[0] = static_cast<std::uint8_t>(data.size() + kFrameOverhead);
    frame[1] = address;
    frame[2] = commandOrStatus;
    std::copy(data.begin(), data.end(), frame.begin() + kFrameHead);
    // Taken before the CRC bytes are appended, so it covers the length byte up to the last data
    // byte.
    const std::uint16_t crc = Crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

}  // namespace

std::uint16_t Crc16(const Bytes& bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The register shifts right, lowest bit first, and the polynomial is folded in only
            // when the bit shifted out was 1.
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

Bytes Request(std::uint8_t address, std::uint8_t command, const Bytes& data)
{
    return FrameOf(address, command, data);
}

Bytes Reply(std::uint8_t address, std::uint8_t status, const Bytes& data)
{
    return FrameOf(address, status, data);
}

Bytes Corrupt(Bytes frame, int index)
{
    // Read before the frame is moved away. For a 5-byte frame, index -1 becomes 4.
    const auto size = static_cast<int>(frame.size());
    return WithBitFlipped(std::move(frame),
                          static_cast<std::size_t>(index < 0 ? size + index : index), 0);
}

Bytes WithBitFlipped(Bytes bytes, std::size_t byte, int bit)
{
    // at() throws std::out_of_range for a position outside the bytes, which includes a negative
    // index that reached back past the start of the frame.
    bytes.at(byte) = static_cast<std::uint8_t>(bytes.at(byte) ^ (1U << bit));
    return bytes;
}

}  // namespace talvex::test
