/*
 * Opens a COM device and carries a link's traffic over it. Either open function hands its handle
 * to SetUpDevice, which stores the handle, the kind and kSerialMedium in the link; from then on
 * the operations are reached through that table. An exchange is SendFrame followed by repeated
 * ReadChunk calls from reply assembly, while ReadWaiting takes what has arrived without sending
 * anything. They share the link's receive buffer, so a send or a ReadWaiting wipes the previous
 * reply.
 */
#include "link/serial_link.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/failure_sentences.h"
#include "diagnostics/trace.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/results.h"

namespace talvex::link {
namespace {

// `deviceName` names the device in a failure's sentence.
bool SetUpDevice(Link& link, platform::SerialHandle handle, const char* deviceName)
{
    if (handle == platform::kNoSerialHandle) {
        diagnostics::DeviceDidNotOpen(link.slot, deviceName, platform::LastOsError());
        return false;
    }
    if (!platform::SerialSetLine(handle, kLineSettings) ||
        !platform::SerialSetTimeouts(handle, kSerialTimeouts)) {
        // The error is read before SerialClose, whose own failure would replace it.
        diagnostics::DeviceRefusedSettings(link.slot, deviceName, platform::LastOsError());
        platform::SerialClose(handle);
        return false;
    }
    platform::SerialSetEventMask(handle, platform::kEventRxChar);
    platform::SerialSetQueues(handle, kSerialQueueSize, kSerialQueueSize);
    platform::SerialPurge(handle, kPurgeAll);
    // The link is written only once the device has accepted its settings, so a failed open leaves
    // these fields as they were.
    link.kind = LinkKind::kSerial;
    link.medium = &kSerialMedium;
    link.serialHandle = handle;
    return true;
}

}  // namespace

bool OpenSerialLink(Link& link, int portNumber)
{
    if (portNumber < 1 || portNumber > 255) {
        diagnostics::PortNumberOutOfRange(link.slot, portNumber);
        return false;
    }
    char deviceName[32];
    platform::SerialPortName(portNumber, deviceName, sizeof deviceName);
    return SetUpDevice(link, platform::SerialOpenPort(portNumber), deviceName);
}

bool OpenSerialLinkByName(Link& link, const char* deviceName)
{
    if (deviceName == nullptr || *deviceName == '\0') {
        diagnostics::NoDeviceName(link.slot);
        return false;
    }
    return SetUpDevice(link, platform::SerialOpenDevice(deviceName), deviceName);
}

namespace {

int SendFrame(Link& link, const std::uint8_t* frame, int length)
{
    ClearReceive(link);
    // Bytes that arrived since the last read (unsolicited data, the late tail
    // of an earlier reply) must not be taken for the start of this reply.
    platform::SerialPurge(link.serialHandle, kPurgeAll);
    diagnostics::Trace(link.slot, TALVEX_TRACE_SENT, frame, static_cast<std::size_t>(length));
    const int written = platform::SerialWrite(link.serialHandle, frame, length);
    if (written != length) {
        diagnostics::FrameNotSent(link.slot, written, length, platform::LastOsError());
        return kErrComm;
    }
    return kResultOk;
}

int ReadChunk(Link& link, std::uint8_t* into)
{
    // With 60 bytes asked for, a silent line holds this read for 10 + 5 * 60 = 310 ms.
    const int count = platform::SerialRead(link.serialHandle, into, kSerialChunk);
    if (count == platform::kDeviceGone) {
        return kMediumGone;
    }
    // A read that timed out empty passes on as 0 bytes and a single failed one as kNoChunk; after
    // both, reply assembly checks its time limits and may read again.
    return count >= 0 ? count : kNoChunk;
}

// Takes only what has already arrived, so the read never waits; what it
// leaves behind is discarded.
int ReadWaiting(Link& link, std::uint8_t* data, int* length)
{
    std::memset(link.receiveBuffer, 0, sizeof link.receiveBuffer);
    std::uint32_t waiting = 0;
    if (!platform::SerialBytesWaiting(link.serialHandle, &waiting)) {
        waiting = 0;
    }
    // With 1500 bytes waiting, 1000 are read and the purge below drops the other 500.
    const int wanted = static_cast<int>(std::min<std::uint32_t>(waiting, kActiveSerialMax));
    // Negative results become 0, so a failed read ends as kErrNoData.
    const int count =
        std::max(0, platform::SerialRead(link.serialHandle, link.receiveBuffer, wanted));
    platform::SerialPurge(link.serialHandle, kPurgeQueues);
    CopyReceived(link, count, data, length);
    if (count == 0) {
        diagnostics::NoActiveData(link.slot, false, false, 0, 0);
        return kErrNoData;
    }
    diagnostics::Trace(link.slot, TALVEX_TRACE_RECEIVED, link.receiveBuffer,
                       static_cast<std::size_t>(count));
    return kResultOk;
}

void Close(Link& link)
{
    // A device that refused to close gets a second try.
    if (!platform::SerialClose(link.serialHandle)) {
        platform::SerialClose(link.serialHandle);
    }
}

void Abandon(Link& link)
{
    platform::SerialClose(link.serialHandle);
}

}  // namespace

// External linkage comes from the header's extern declaration, which also lets SetUpDevice take
// the address ahead of this definition.
const Medium kSerialMedium = {SendFrame, ReadChunk, ReadWaiting, Close, Abandon};

}  // namespace talvex::link
