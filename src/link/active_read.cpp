#include "link/active_read.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/failure_sentences.h"
#include "diagnostics/trace.h"
#include "link/call_frame.h"
#include "link/protocol.h"
#include "link/results.h"
#include "link/serial_link.h"
#include "platform/platform.h"

namespace talvex::link {
namespace {

void CopyOut(const Link& link, int count, std::uint8_t* data, int* length)
{
    if (count > 0) {
        std::memcpy(data, link.receiveBuffer, static_cast<std::size_t>(count));
    }
    *length = count;
}

// Takes only what has already arrived, so the read never waits; what it
// leaves behind is discarded.
int ReadActiveSerial(Link& link, std::uint8_t* data, int* length)
{
    std::memset(link.receiveBuffer, 0, sizeof link.receiveBuffer);
    std::uint32_t waiting = 0;
    if (!platform::SerialBytesWaiting(link.serialHandle, &waiting)) {
        waiting = 0;
    }
    const int wanted = static_cast<int>(std::min<std::uint32_t>(waiting, kActiveSerialMax));
    const int count =
        std::max(0, platform::SerialRead(link.serialHandle, link.receiveBuffer, wanted));
    platform::SerialPurge(link.serialHandle, kPurgeQueues);
    CopyOut(link, count, data, length);
    if (count == 0) {
        diagnostics::NoActiveData(link.slot, false, false, 0, 0);
        return kErrNoData;
    }
    diagnostics::Trace(link.slot, TALVEX_TRACE_RECEIVED, link.receiveBuffer,
                       static_cast<std::size_t>(count));
    return kResultOk;
}

// Bytes beyond one receive stay in the socket for the next call.
int ReadActiveNet(Link& link, std::uint8_t* data, int* length)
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
    CopyOut(link, count, data, length);
    return kResultOk;
}

}  // namespace

int ReadActiveData(int linkHandle, std::uint8_t* data, int* length)
{
    int refusal = kResultOk;
    const LinkUse use = EnterCall(linkHandle, {data, length}, &refusal);
    if (use.Get() == nullptr) {
        return refusal;
    }
    Link& link = *use.Get();
    switch (link.kind) {
        case LinkKind::kSerial:
            return ReadActiveSerial(link, data, length);
        case LinkKind::kNet:
            return ReadActiveNet(link, data, length);
    }
    return kErrComm;
}

}  // namespace talvex::link
