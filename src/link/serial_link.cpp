#include "link/serial_link.h"

#include "diagnostics/failure_sentences.h"
#include "diagnostics/trace.h"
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
        diagnostics::DeviceRefusedSettings(link.slot, deviceName, platform::LastOsError());
        platform::SerialClose(handle);
        return false;
    }
    platform::SerialSetEventMask(handle, platform::kEventRxChar);
    platform::SerialSetQueues(handle, kSerialQueueSize, kSerialQueueSize);
    platform::SerialPurge(handle, kPurgeAll);
    link.kind = LinkKind::kSerial;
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

int SendSerialFrame(Link& link, const std::uint8_t* frame, int length)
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

bool CloseSerialLink(Link& link)
{
    return platform::SerialClose(link.serialHandle);
}

}  // namespace talvex::link
