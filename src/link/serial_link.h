// The serial medium: opening a COM device, and what a link does through it.
#pragma once

#include <cstdint>

#include "link/link.h"
#include "link/medium.h"
#include "platform/platform.h"

namespace talvex::link {

inline constexpr platform::LineSettings kLineSettings{38400, 8, platform::Parity::kEven,
                                                      platform::StopBits::kOne};
// A reply read returns 10 ms after its last byte, or after 10 + 5 n ms; a
// write of n bytes gives up after 20 + 20 n ms.
inline constexpr platform::SerialTimeouts kSerialTimeouts{10, 5, 10, 20, 20};
inline constexpr std::uint32_t kSerialQueueSize = 1024;
inline constexpr std::uint32_t kPurgeAll = platform::kPurgeTxAbort | platform::kPurgeRxAbort |
                                           platform::kPurgeTxClear | platform::kPurgeRxClear;
inline constexpr std::uint32_t kPurgeQueues = platform::kPurgeTxClear | platform::kPurgeRxClear;

// Opens COM port `portNumber` (1..255) and sets it up. True with the link's
// kind and device set; false when the number is out of range, the device does
// not open or it refuses the line settings or time-outs (it is closed again).
bool OpenSerialLink(Link& link, int portNumber);

// As OpenSerialLink, for a device named by the user.
bool OpenSerialLinkByName(Link& link, const char* deviceName);

// The serial medium's operations.
extern const Medium kSerialMedium;

}  // namespace talvex::link
