#include "crc16.h"

namespace talvex::protocol {
namespace {

// One byte's worth of the bit-by-bit shift register, for every value of the
// low byte: the same CRC at a table lookup a byte.
struct ByteSteps {
    std::uint16_t of[256];
};

constexpr ByteSteps kByteSteps = [] {
    ByteSteps steps{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned crc = value;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0x8408U : crc >> 1;
        }
        steps.of[value] = static_cast<std::uint16_t>(crc);
    }
    return steps;
}();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kByteSteps.of[(crc ^ byte) & 0xFFU]);
    }
    return crc;
}

void StoreCrc16(std::uint8_t* buffer, int n)
{
    const int at = n > 0 ? n : 0;
    const std::uint16_t crc = Crc16({buffer, static_cast<std::size_t>(at)});
    buffer[at] = static_cast<std::uint8_t>(crc & 0xFF);
    buffer[at + 1] = static_cast<std::uint8_t>(crc >> 8);
}

}  // namespace talvex::protocol
