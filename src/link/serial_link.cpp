#include "link/serial_link.h"

#include "link/results.h"

namespace talvex::link {
namespace {

bool SetUpDevice(Link& link, platform::SerialHandle handle)
{
    if (handle == platform::kNoSerialHandle) {
        return false;
    }
    if (!platform::SerialSetLine(handle, kLineSettings) ||
        !platform::SerialSetTimeouts(handle, kSerialTimeouts)) {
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
    return portNumber >= 1 && portNumber <= 255 &&
           SetUpDevice(link, platform::SerialOpenPort(portNumber));
}

bool OpenSerialLinkByName(Link& link, const char* deviceName)
{
    return deviceName != nullptr && *deviceName != '\0' &&
           SetUpDevice(link, platform::SerialOpenDevice(deviceName));
}

int SendSerialFrame(Link& link, const std::uint8_t* frame, int length)
{
    ClearReceive(link);
    // Bytes that arrived since the last read (unsolicited data, the late tail
    // of an earlier reply) must not be taken for the start of this reply.
    platform::SerialPurge(link.serialHandle, kPurgeAll);
    return platform::SerialWrite(link.serialHandle, frame, length) == length ? kResultOk : kErrComm;
}

bool CloseSerialLink(Link& link)
{
    return platform::SerialClose(link.serialHandle);
}

}  // namespace talvex::link
