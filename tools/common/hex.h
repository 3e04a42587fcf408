// Bytes as text, for logs and dumps: "05 00 47 35 36".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace talvex::tools {

std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace talvex::tools
