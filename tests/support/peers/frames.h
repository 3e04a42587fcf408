// Controller frames built the way the wire carries them: length byte,
// address, command or status, data, CRC-16/MCRF4XX low byte first.
#pragma once

#include <cstdint>

#include "bytes.h"

namespace talvex::test {

// The CRC register after folding in `bytes` (reflected polynomial 0x8408,
// initial value 0xFFFF, no final XOR). Over a whole correct frame it is 0.
std::uint16_t Crc16(const Bytes& bytes);

// A host request: Len, address, command byte, data, CRC.
Bytes Request(std::uint8_t address, std::uint8_t command, const Bytes& data = {});

// A controller reply: Len, address, status byte, data, CRC.
Bytes Reply(std::uint8_t address, std::uint8_t status, const Bytes& data = {});

// `frame` with bit 0 of byte `index` inverted; a negative index counts from
// the end (-1 is the CRC high byte).
Bytes Corrupt(Bytes frame, int index);

// `bytes` with bit `bit` of byte `byte` inverted.
Bytes WithBitFlipped(Bytes bytes, std::size_t byte, int bit);

}  // namespace talvex::test
