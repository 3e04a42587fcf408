// The library's own sizes and time limits, beside the protocol's wire facts,
// which the link code uses under their own names.
#pragma once

#include <cstdint>

#include "command_bytes.h"
#include "frame_layout.h"

namespace talvex::link {

// NOLINTNEXTLINE(google-build-using-namespace): the wire facts are the link's vocabulary.
using namespace protocol;

// A command frame is built in the transmit area; the receive buffer holds
// what one reply assembly may gather.
inline constexpr int kTransmitAreaSize = kLargestCommandFrame;
inline constexpr int kMaxCommandData = kLargestCommandData;
inline constexpr int kReceiveBufferSize = 5000;

// Reply assembly.
inline constexpr int kSerialChunk = 60;
inline constexpr int kNetChunk = 300;
inline constexpr std::uint32_t kReadinessWaitMs = 1000;
inline constexpr std::uint32_t kNoByteLimitMs = 1000;
inline constexpr std::uint32_t kReplyTotalLimitMs = 2000;
inline constexpr std::uint32_t kFixedReplyTotalLimitMs = 3000;
inline constexpr int kOverflowGuard = 256;

// Active data.
inline constexpr int kActiveSerialMax = 1000;
inline constexpr int kActiveNetRead = 5000;

}  // namespace talvex::link
