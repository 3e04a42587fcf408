#include "link/serial_link.h"

namespace talvex::link {
namespace {

int SetUpDevice(CPortContext& port, platform::SerialHandle handle)
{
    port.serialHandle = handle;
    if (handle == platform::kNoSerialHandle) {
        return kErrInvalidHandle;
    }
    if (!platform::SerialSetLine(handle, kLineSettings, port.lineState) ||
        !platform::SerialSetTimeouts(handle, kSerialTimeouts)) {
        platform::SerialClose(handle);
        port.serialHandle = platform::kNoSerialHandle;
        return kErrComm;
    }
    platform::SerialSetEventMask(handle, platform::kEventRxChar);
    platform::SerialSetQueues(handle, kSerialQueueSize, kSerialQueueSize);
    platform::SerialPurge(handle, kPurgeAll);
    return kResultOk;
}

}  // namespace

int OpenSerialLink(CPortContext& port, int portNumber)
{
    if (portNumber < 1 || portNumber > 255) {
        return kErrInvalidHandle;
    }
    return SetUpDevice(port, platform::SerialOpenPort(portNumber));
}

int OpenSerialLinkByName(CPortContext& port, const char* deviceName)
{
    if (deviceName == nullptr || *deviceName == '\0') {
        return kErrInvalidHandle;
    }
    return SetUpDevice(port, platform::SerialOpenDevice(deviceName));
}

int SendSerialFrame(CPortContext& port, const std::uint8_t* frame, int length)
{
    if (port.serialHandle == platform::kNoSerialHandle) {
        return kErrInvalidHandle;
    }
    port.ClearReceive();
    // Bytes that arrived since the last read (unsolicited data, the late tail
    // of an earlier reply) must not be taken for the start of this reply.
    platform::SerialPurge(port.serialHandle, kPurgeAll);
    return platform::SerialWrite(port.serialHandle, frame, length) == length ? kResultOk : kErrComm;
}

}  // namespace talvex::link
