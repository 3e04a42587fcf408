// What the played controller sends back for one received frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace talvex::wine_peer {

// The identity query ('G') gets the address and information bytes of
// played_controller.h, an acknowledgement ('A') no reply but the active data,
// a frame with a bad CRC nothing, and every other command a reply with status
// 0 that carries the command's data back.
std::vector<std::uint8_t> Answer(std::span<const std::uint8_t> frame);

}  // namespace talvex::wine_peer
