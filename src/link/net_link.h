// The network medium: connecting to a controller and writing a frame to it.
#pragma once

#include <cstdint>

#include "ports/port_context.h"

namespace talvex::link {

inline constexpr std::uint16_t kSocketVersion = 0x0002;
inline constexpr std::uint32_t kConnectLimitMs = 1000;
inline constexpr std::uint32_t kSendWaitMs = 1000;
inline constexpr int kSendAttempts = 2;

// Starts the socket library and connects within 1 s to the dotted IPv4
// address and the low 16 bits of `portNumber`. 0 with a blocking connection
// in port.socket; 48 with everything released again.
int OpenNetLink(CPortContext& port, int portNumber, const char* addressText);

// Network branch of SendFrame: clears the receive buffer, waits at most 1 s
// for writability, sends in at most two attempts. 0 or 48.
int SendNetFrame(CPortContext& port, const std::uint8_t* frame, int length);

}  // namespace talvex::link
