// Bytes as text, for logs and dumps.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace talvex::tools {

// "05 00 47 35 36".
std::string HexBytes(std::span<const std::uint8_t> bytes);

// Rows of 16: offset, hex, and the printable characters, each row ending in a newline.
std::string HexDump(std::span<const std::uint8_t> bytes);

}  // namespace talvex::tools
