// CRC-16/MCRF4XX: reflected polynomial 0x8408, initial value 0xFFFF, no final XOR.
#pragma once

#include <cstdint>
#include <span>

namespace talvex::protocol {

// The register after folding `bytes`. Over a whole correct frame, CRC
// included, it is 0.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

// Folds bytes 0..n-1 of `buffer` and stores the CRC at positions n (low byte)
// and n+1 (high byte); the caller provides that room. For n <= 0 it stores
// 0xFF, 0xFF at positions 0 and 1.
void StoreCrc16(std::uint8_t* buffer, int n);

}  // namespace talvex::protocol
