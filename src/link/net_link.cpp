#include "link/net_link.h"

#include <cstring>

#include "diagnostics/failure_sentences.h"
#include "diagnostics/trace.h"
#include "link/protocol.h"
#include "link/results.h"
#include "platform/platform.h"

namespace talvex::link {
namespace {

// The connection was not made: the system's error, the pending one or none
// when the time limit struck, or a text that was no address at all.
void NotConnected(const Link& link, const char* addressText, int port, int osError)
{
    if (!platform::IsAddressText(addressText)) {
        diagnostics::NotConnected(link.slot, addressText, port, true, osError);
    } else if (osError == 0) {
        diagnostics::NoConnectionInTime(link.slot, addressText, port, kConnectLimitMs);
    } else {
        diagnostics::NotConnected(link.slot, addressText, port, false, osError);
    }
}

// `createError` is the system's error of a socket that was not created.
bool Connect(Link& link, int portNumber, const char* addressText, int createError)
{
    const platform::SocketHandle socket = link.socket;
    const auto port = static_cast<std::uint16_t>(portNumber & 0xFFFF);
    int osError = 0;
    switch (platform::SocketConnect(socket, addressText, port)) {
        case platform::ConnectStatus::kConnected:
            return true;
        case platform::ConnectStatus::kPending: {
            int pendingError = 0;
            if (!platform::SocketWaitWritable(socket, kConnectLimitMs)) {
                // Winsock reports a refusal to no write set: only the pending
                // error, read for the sentence alone, tells it from silence.
                osError = platform::LastOsError();
                if (osError == 0 && platform::SocketPendingError(socket, &pendingError)) {
                    osError = pendingError;
                }
            } else if (!platform::SocketPendingError(socket, &pendingError)) {
                osError = platform::LastOsError();
            } else if (pendingError == 0) {
                return true;
            } else {
                osError = pendingError;
            }
            break;
        }
        case platform::ConnectStatus::kFailed:
            osError = platform::LastOsError();
            break;
    }
    if (socket == platform::kInvalidSocket) {
        diagnostics::SocketNotCreated(link.slot, createError);
    } else {
        NotConnected(link, addressText, port, osError);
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

// Waits for writability and drains what waits: one wait when nothing does.
bool ReadyToSend(Link& link)
{
    bool bytesWaiting = false;
    const bool writable = platform::SocketAwaitSend(link.socket, kSendWaitMs, &bytesWaiting);
    if (bytesWaiting) {
        DiscardWaiting(link);
    }
    return writable || (bytesWaiting && platform::SocketWaitWritable(link.socket, kSendWaitMs));
}

}  // namespace

bool OpenNetLink(Link& link, int portNumber, const char* addressText)
{
    platform::SocketStartup();
    link.socket = platform::SocketCreate();
    const platform::SocketHandle socket = link.socket;
    const int createError = socket == platform::kInvalidSocket ? platform::LastOsError() : 0;
    platform::SocketSetBlocking(socket, false);
    const bool connected = Connect(link, portNumber, addressText, createError);
    platform::SocketSetBlocking(socket, true);
    if (!connected) {
        ShutDownAndClose(socket);
        return false;
    }
    // The frame after an acknowledgement must not wait for the peer's delayed ACK.
    platform::SocketSetNoDelay(socket);
    platform::SocketSetReceiveWait(socket, kReadinessWaitMs);
    link.kind = LinkKind::kNet;
    link.medium = &kNetMedium;
    return true;
}

namespace {

int SendFrame(Link& link, const std::uint8_t* frame, int length)
{
    const bool ready = ReadyToSend(link);
    ClearReceive(link);
    if (!ready) {
        diagnostics::NotWritableInTime(link.slot, kSendWaitMs, platform::LastOsError());
        return kErrComm;
    }
    diagnostics::Trace(link.slot, TALVEX_TRACE_SENT, frame, static_cast<std::size_t>(length));
    int sent = platform::SocketSend(link.socket, frame, length);
    for (int attempt = 1; attempt < kSendAttempts && sent <= 0; ++attempt) {
        platform::YieldTimeSlice();
        sent = platform::SocketSend(link.socket, frame, length);
    }
    if (sent <= 0) {
        diagnostics::FrameNotSent(link.slot, sent == 0 ? 0 : -1, length, platform::LastOsError());
        return kErrComm;
    }
    return kResultOk;
}

int ReadChunk(Link& link, std::uint8_t* into)
{
    const int count = platform::SocketReceiveWithin(link.socket, into, kNetChunk, kReadinessWaitMs);
    if (count == 0) {
        return kMediumGone;
    }
    return count > 0 ? count : kNoChunk;
}

// Bytes beyond one receive stay in the socket for the next call.
int ReadWaiting(Link& link, std::uint8_t* data, int* length)
{
    std::memset(link.receiveBuffer, 0, sizeof link.receiveBuffer);
    const int count = platform::SocketReceiveWithin(link.socket, link.receiveBuffer, kActiveNetRead,
                                                    kReadinessWaitMs);
    if (count == platform::kNothingWithin) {
        diagnostics::NoActiveData(link.slot, true, false, kReadinessWaitMs,
                                  platform::LastOsError());
        return kErrComm;
    }
    if (count == 0 && platform::LastOsError() != 0) {
        // No close by the controller: the descriptor itself is gone, a link
        // failure as it is for every other call.
        diagnostics::NoActiveData(link.slot, true, false, kReadinessWaitMs,
                                  platform::LastOsError());
        return kErrComm;
    }
    if (count <= 0) {
        diagnostics::NoActiveData(link.slot, true, count == 0, kReadinessWaitMs,
                                  platform::LastOsError());
        return kErrNoData;
    }
    diagnostics::Trace(link.slot, TALVEX_TRACE_RECEIVED, link.receiveBuffer,
                       static_cast<std::size_t>(count));
    CopyReceived(link, count, data, length);
    return kResultOk;
}

void Close(Link& link)
{
    platform::SocketSetBlocking(link.socket, true);
    ShutDownAndClose(link.socket);
}

// A connection whose identity probe failed is closed without a shutdown.
void Abandon(Link& link)
{
    platform::SocketClose(link.socket);
    platform::SocketCleanup();
}

}  // namespace

const Medium kNetMedium = {SendFrame, ReadChunk, ReadWaiting, Close, Abandon};

}  // namespace talvex::link
