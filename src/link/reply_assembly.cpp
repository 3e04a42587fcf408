#include "link/reply_assembly.h"

#include <cstring>

#include "link/crc16.h"
#include "link/protocol.h"
#include "platform/platform.h"

namespace talvex::link {
namespace {

constexpr int kNoChunk = -1;     // nothing this pass; the limits decide
constexpr int kMediumGone = -2;  // closed connection or vanished device: no reply can come

bool HasMedium(const CPortContext& port)
{
    return (port.linkKind == LINK_SERIAL && port.serialHandle != platform::kNoSerialHandle) ||
           port.linkKind == LINK_NET;
}

// One read of the medium: a count of bytes (a serial read may bring none),
// kNoChunk or kMediumGone. A closed connection or a vanished device would
// otherwise make every pass fail at once and spin to the time limit.
int ReadChunk(const CPortContext& port, std::uint8_t* chunk)
{
    if (port.linkKind == LINK_SERIAL) {
        const int count = platform::SerialRead(port.serialHandle, chunk, kSerialChunk);
        if (count == platform::kDeviceGone) {
            return kMediumGone;
        }
        return count >= 0 ? count : kNoChunk;
    }
    if (!platform::SocketWaitReadable(port.socket, kReadinessWaitMs)) {
        return kNoChunk;
    }
    const int count = platform::SocketReceive(port.socket, chunk, kNetChunk);
    if (count == 0) {
        return kMediumGone;
    }
    return count > 0 ? count : kNoChunk;
}

void Append(CPortContext& port, const std::uint8_t* chunk, int count)
{
    if (count > 0) {
        std::memcpy(port.receiveBuffer + port.receiveCount, chunk, static_cast<std::size_t>(count));
        port.receiveCount += count;
    }
}

// The end of every pass: true when a limit has struck. Elapsed time is an
// unsigned 32-bit difference, so the tick counter's wrap does not disturb it.
bool LimitStruck(CPortContext& port, int received, std::uint32_t totalLimitMs)
{
    port.receiveCurrentTick = platform::TickCount();
    const std::uint32_t elapsed = port.receiveCurrentTick - port.receiveStartTick;
    if (elapsed > kNoByteLimitMs && received == 0) {
        return true;
    }
    platform::YieldTimeSlice();
    return elapsed > totalLimitMs;
}

int Deliver(CPortContext& port, std::uint8_t* destination, int* length, int count)
{
    *length = count;
    std::memmove(destination, port.receiveBuffer, static_cast<std::size_t>(count));
    return kResultOk;
}

int ExpectedLength(int command)
{
    switch (command) {
        case kCmdIdentity:
            return kIdentityReplyLength;
        case kCmdMode:
            return kModeReplyLength;
        default:
            return 0;
    }
}

// A frame of `expected` bytes at `frame` with status byte 0x00 and a good CRC.
// Bytes not yet received read as 0.
bool IsCandidate(const std::uint8_t* frame, int expected)
{
    return frame[kLenByte] == expected && frame[kStatusByte] == 0 &&
           Crc16Value(frame, expected) == 0;
}

// Drops the first `count` bytes: the rest moves to the start of the buffer
// and everything behind it is 0 again.
void DropFront(CPortContext& port, int count)
{
    const int kept = port.receiveCount - count;
    std::memmove(port.receiveBuffer, port.receiveBuffer + count, static_cast<std::size_t>(kept));
    std::memset(port.receiveBuffer + kept, 0, static_cast<std::size_t>(count));
    port.receiveCount = kept;
}

}  // namespace

int ReceiveReply(CPortContext& port, std::uint8_t* destination, int* length)
{
    *length = 0;
    port.receiveCount = 0;
    if (!HasMedium(port)) {
        return kErrInvalidHandle;
    }
    port.receiveStartTick = platform::TickCount();
    std::uint8_t chunk[kNetChunk];
    for (;;) {
        const int count = ReadChunk(port, chunk);
        if (count == kMediumGone) {
            return kErrComm;
        }
        if (count != kNoChunk) {
            if (port.receiveCount > kOverflowGuard) {
                return kErrComm;
            }
            Append(port, chunk, count);
            const int lengthByte = port.receiveBuffer[kLenByte];
            if (lengthByte == port.receiveCount && lengthByte >= kSmallestLengthByte) {
                return Deliver(port, destination, length, port.receiveCount);
            }
        }
        if (LimitStruck(port, port.receiveCount, kReplyTotalLimitMs)) {
            return kErrComm;
        }
    }
}

int ReceiveReplyOfLength(CPortContext& port, std::uint8_t* destination, int* length, int command)
{
    *length = 0;
    port.receiveCount = 0;
    const int expected = ExpectedLength(command);
    if (!HasMedium(port)) {
        return kErrInvalidHandle;
    }
    port.receiveStartTick = platform::TickCount();
    int receivedThisCall = 0;
    std::uint8_t chunk[kNetChunk];
    for (;;) {
        const int count = ReadChunk(port, chunk);
        if (count == kMediumGone) {
            return kErrComm;
        }
        if (count != kNoChunk) {
            Append(port, chunk, count);
            receivedThisCall += count;
            // Every byte in front of the frame is noise; a scan that finds no
            // frame leaves the buffer empty.
            for (int start = 0; start < port.receiveCount; ++start) {
                if (IsCandidate(port.receiveBuffer + start, expected)) {
                    DropFront(port, start);
                    return Deliver(port, destination, length, expected);
                }
            }
            DropFront(port, port.receiveCount);
        }
        if (LimitStruck(port, receivedThisCall, kFixedReplyTotalLimitMs)) {
            return kErrComm;
        }
    }
}

}  // namespace talvex::link
