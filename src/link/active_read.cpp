#include "link/active_read.h"

#include <algorithm>
#include <cstring>

#include "link/protocol.h"
#include "link/serial_link.h"
#include "platform/platform.h"

namespace talvex::link {
namespace {

void CopyOut(const CPortContext& port, int count, std::uint8_t* data, int* length)
{
    if (count > 0) {
        std::memcpy(data, port.receiveBuffer, static_cast<std::size_t>(count));
    }
    *length = count;
}

// Takes only what has already arrived, so the read never waits; what it
// leaves behind is discarded.
int ReadActiveSerial(CPortContext& port, std::uint8_t* data, int* length)
{
    if (port.serialHandle == platform::kNoSerialHandle) {
        return kErrInvalidHandle;
    }
    std::memset(port.receiveBuffer, 0, sizeof port.receiveBuffer);
    std::uint32_t waiting = 0;
    if (!platform::SerialBytesWaiting(port.serialHandle, &waiting)) {
        waiting = 0;
    }
    const int wanted = static_cast<int>(std::min<std::uint32_t>(waiting, kActiveSerialMax));
    const int count =
        std::max(0, platform::SerialRead(port.serialHandle, port.receiveBuffer, wanted));
    platform::SerialPurge(port.serialHandle, kPurgeQueues);
    CopyOut(port, count, data, length);
    return count > 0 ? kResultOk : kErrNoData;
}

// Bytes beyond one receive stay in the socket for the next call.
int ReadActiveNet(CPortContext& port, std::uint8_t* data, int* length)
{
    std::memset(port.receiveBuffer, 0, sizeof port.receiveBuffer);
    if (!platform::SocketWaitReadable(port.socket, kReadinessWaitMs)) {
        return kErrComm;
    }
    const int count = platform::SocketReceive(port.socket, port.receiveBuffer, kActiveNetRead);
    if (count <= 0) {
        return kErrNoData;
    }
    CopyOut(port, count, data, length);
    return kResultOk;
}

}  // namespace

int ReadActiveData(CPortContext& port, std::uint8_t* data, int* length)
{
    switch (port.linkKind) {
        case LINK_SERIAL:
            return ReadActiveSerial(port, data, length);
        case LINK_NET:
            return ReadActiveNet(port, data, length);
        default:
            return kErrInvalidHandle;
    }
}

}  // namespace talvex::link
