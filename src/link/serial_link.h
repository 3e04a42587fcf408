// The serial medium: opening a COM device and writing a frame to it.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "ports/port_context.h"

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

// Opens COM port `portNumber` and sets it up. 0; 55 for a number outside
// 1..255 or a device that does not open; 48 when the device refuses the
// line settings or time-outs (it is closed again).
int OpenSerialLink(CPortContext& port, int portNumber);

// As OpenSerialLink, for a device named by the user.
int OpenSerialLinkByName(CPortContext& port, const char* deviceName);

// Serial branch of SendFrame: clears the receive buffer, purges the device,
// writes the frame. 0 when every byte was written, 48 otherwise, 55 without
// a device.
int SendSerialFrame(CPortContext& port, const std::uint8_t* frame, int length);

}  // namespace talvex::link
