#include "link/net_link.h"

#include "link/protocol.h"
#include "platform/platform.h"

namespace talvex::link {
namespace {

bool Connect(platform::SocketHandle socket, int portNumber, const char* addressText)
{
    const auto port = static_cast<std::uint16_t>(portNumber & 0xFFFF);
    switch (platform::SocketConnect(socket, addressText, port)) {
        case platform::ConnectStatus::kConnected:
            return true;
        case platform::ConnectStatus::kPending: {
            int pendingError = 0;
            return platform::SocketWaitWritable(socket, kConnectLimitMs) &&
                   platform::SocketPendingError(socket, &pendingError) && pendingError == 0;
        }
        case platform::ConnectStatus::kFailed:
            break;
    }
    return false;
}

}  // namespace

int OpenNetLink(CPortContext& port, int portNumber, const char* addressText)
{
    platform::SocketStartup(kSocketVersion);
    port.socket = platform::SocketCreate();
    platform::SocketSetBlocking(port.socket, false);
    const bool connected = Connect(port.socket, portNumber, addressText);
    platform::SocketSetBlocking(port.socket, true);
    if (connected) {
        // The frame after an acknowledgement must not wait for the peer's delayed ACK.
        platform::SocketSetNoDelay(port.socket);
        return kResultOk;
    }
    platform::SocketShutdownSend(port.socket);
    if (platform::SocketClose(port.socket)) {
        port.socket = platform::kInvalidSocket;
    }
    platform::SocketCleanup();
    return kErrComm;
}

int SendNetFrame(CPortContext& port, const std::uint8_t* frame, int length)
{
    port.ClearReceive();
    if (!platform::SocketWaitWritable(port.socket, kSendWaitMs)) {
        return kErrComm;
    }
    int sent = 0;
    for (int attempt = 0; attempt < kSendAttempts && sent <= 0; ++attempt) {
        sent = platform::SocketSend(port.socket, frame, length);
        platform::YieldTimeSlice();
    }
    return sent > 0 ? kResultOk : kErrComm;
}

}  // namespace talvex::link
