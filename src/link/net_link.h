// The network medium: connecting to a controller, writing a frame to it, closing it.
#pragma once

#include <cstdint>

#include "link/link.h"

namespace talvex::link {

inline constexpr std::uint32_t kConnectLimitMs = 1000;
inline constexpr std::uint32_t kSendWaitMs = 1000;
inline constexpr int kSendAttempts = 2;
// Reads of the bytes already waiting before a frame goes out, at most.
inline constexpr int kDiscardReadsMax = 16;

// Starts the socket library and connects within 1 s to the dotted IPv4
// address and the low 16 bits of `portNumber`. True with the link's kind and
// blocking socket set; false with everything released again.
bool OpenNetLink(Link& link, int portNumber, const char* addressText);

// Network branch of SendFrame: discards the bytes already waiting on the
// socket, clears the receive buffer, waits at most 1 s for writability, sends
// in at most two attempts. 0 or ERR_COMM.
int SendNetFrame(Link& link, const std::uint8_t* frame, int length);

// Shuts the connection down, closes the socket and balances the start-up.
void CloseNetLink(Link& link);

// For a connection whose identity probe failed: closes the socket without a
// shutdown and balances the start-up.
void AbandonNetLink(Link& link);

}  // namespace talvex::link
