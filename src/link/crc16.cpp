#include "link/crc16.h"

#include <array>

namespace talvex::link {
namespace {

// One byte's worth of the bit-by-bit shift register, for every value of the
// low byte: the same CRC at a table lookup a byte.
constexpr std::array<std::uint16_t, 256> kByteSteps = [] {
    std::array<std::uint16_t, 256> steps{};
    for (unsigned value = 0; value < steps.size(); ++value) {
        unsigned crc = value;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0x8408U : crc >> 1;
        }
        steps[value] = static_cast<std::uint16_t>(crc);
    }
    return steps;
}();

}  // namespace

std::uint16_t Crc16Value(const std::uint8_t* buffer, int n)
{
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; ++i) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kByteSteps[(crc ^ buffer[i]) & 0xFFU]);
    }
    return crc;
}

void Crc16(std::uint8_t* buffer, int n)
{
    const std::uint16_t crc = Crc16Value(buffer, n);
    const int at = n > 0 ? n : 0;
    buffer[at] = static_cast<std::uint8_t>(crc & 0xFF);
    buffer[at + 1] = static_cast<std::uint8_t>(crc >> 8);
}

}  // namespace talvex::link
