// One link to one controller: its medium, its frame buffers and its receive timing.
#pragma once

#include <cstdint>
#include <string>

#include "link/protocol.h"
#include "platform/platform.h"

namespace talvex {

enum LinkKind : int { kLinkNone = 0, LINK_SERIAL = 1, LINK_NET = 2 };

class CPortContext {
public:
    CPortContext();
    ~CPortContext();
    CPortContext(const CPortContext&) = delete;
    CPortContext& operator=(const CPortContext&) = delete;

    // Releases the serial device; 48 when the close failed, the link then
    // still counts as open. Does nothing on a closed or network link.
    int CloseSerialLink();
    // Shuts the socket down, closes it and balances the socket library's
    // start-up. Does nothing on a closed or serial link. Always 0.
    int CloseNetLink();

    // The command frame is built here; the receive buffer follows it directly.
    std::uint8_t transmitArea[link::kTransmitAreaSize];
    std::uint8_t receiveBuffer[link::kReceiveBufferSize];
    int receiveCount = 0;
    platform::DeviceLineState lineState{};
    platform::SerialHandle serialHandle = platform::kNoSerialHandle;
    std::uint32_t receiveStartTick = 0;
    std::uint32_t receiveCurrentTick = 0;
    int openFlag = 0;
    platform::SocketHandle socket = 0;
    int linkKind = kLinkNone;
    std::u16string addressText;
    int portNumber = 0;

    // Empties the receive buffer before a frame goes out.
    void ClearReceive();
};

}  // namespace talvex
