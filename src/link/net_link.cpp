#include "link/net_link.h"

#include "link/protocol.h"
#include "link/results.h"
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

// A reply that came after its call gave up, or bytes sent unasked, would
// otherwise be read as the next frame's reply, and every later call would
// stay one reply behind. Never waits; the bound ends the drain on a peer that
// sends without pause.
void DiscardWaiting(Link& link)
{
    int reads = 0;
    while (reads < kDiscardReadsMax &&
           platform::SocketReceiveWaiting(link.socket, link.receiveBuffer, kReceiveBufferSize) >
               0) {
        ++reads;
    }
}

void ShutDownAndClose(platform::SocketHandle socket)
{
    platform::SocketShutdownSend(socket);
    platform::SocketClose(socket);
    platform::SocketCleanup();
}

}  // namespace

bool OpenNetLink(Link& link, int portNumber, const char* addressText)
{
    platform::SocketStartup();
    const platform::SocketHandle socket = platform::SocketCreate();
    platform::SocketSetBlocking(socket, false);
    const bool connected = Connect(socket, portNumber, addressText);
    platform::SocketSetBlocking(socket, true);
    if (!connected) {
        ShutDownAndClose(socket);
        return false;
    }
    // The frame after an acknowledgement must not wait for the peer's delayed ACK.
    platform::SocketSetNoDelay(socket);
    link.kind = LinkKind::kNet;
    link.socket = socket;
    return true;
}

int SendNetFrame(Link& link, const std::uint8_t* frame, int length)
{
    DiscardWaiting(link);
    ClearReceive(link);
    if (!platform::SocketWaitWritable(link.socket, kSendWaitMs)) {
        return kErrComm;
    }
    int sent = 0;
    for (int attempt = 0; attempt < kSendAttempts && sent <= 0; ++attempt) {
        sent = platform::SocketSend(link.socket, frame, length);
        platform::YieldTimeSlice();
    }
    return sent > 0 ? kResultOk : kErrComm;
}

void CloseNetLink(Link& link)
{
    platform::SocketSetBlocking(link.socket, true);
    ShutDownAndClose(link.socket);
}

void AbandonNetLink(Link& link)
{
    platform::SocketClose(link.socket);
    platform::SocketCleanup();
}

}  // namespace talvex::link
