// CRC-16/MCRF4XX: reflected polynomial 0x8408, initial value 0xFFFF, no final XOR.
#pragma once

#include <cstdint>

namespace talvex::link {

// Folds bytes 0..n-1 of `buffer` and stores the CRC at positions n (low byte)
// and n+1 (high byte); the caller provides that room. For n <= 0 it stores
// 0xFF, 0xFF at positions 0 and 1. Over a whole correct frame, CRC included,
// both stored bytes are 0.
void Crc16(std::uint8_t* buffer, int n);

// The register value itself, for callers that keep the buffer unchanged.
std::uint16_t Crc16Value(const std::uint8_t* buffer, int n);

}  // namespace talvex::link
