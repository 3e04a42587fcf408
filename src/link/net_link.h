// The network medium: connecting to a controller, and what a link does through it.
#pragma once

#include <cstdint>

#include "link/link.h"
#include "link/medium.h"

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

// The network medium's operations.
extern const Medium kNetMedium;

}  // namespace talvex::link
