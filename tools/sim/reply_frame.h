// Reply frames: Len, address, status, data, CRC low, CRC high.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace talvex::sim {

// The longest data field a one-byte length leaves room for.
inline constexpr std::size_t kMaxReplyData = 250;

std::vector<std::uint8_t> BuildReply(std::uint8_t address,
                                     std::uint8_t status,
                                     std::span<const std::uint8_t> data);

// Recomputes the CRC of a frame whose other bytes were changed.
void StampCrc(std::vector<std::uint8_t>& frame);

}  // namespace talvex::sim
