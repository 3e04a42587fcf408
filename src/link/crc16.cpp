#include "link/crc16.h"

namespace talvex::link {

std::uint16_t Crc16Value(const std::uint8_t* buffer, int n)
{
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; ++i) {
        crc ^= buffer[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408U)
                                  : static_cast<std::uint16_t>(crc >> 1);
        }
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
