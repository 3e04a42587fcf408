// The serial open and close calls.
#include "Talvex.h"
#include "link/serial_link.h"
#include "ports/lifecycle.h"

namespace talvex::ports {
namespace {

constexpr int kAutoOpenLastPort = 10;

// Probes a device that `opened` reports on; on failure the device is closed
// directly, since CloseSerialLink closes nothing before the probe succeeded.
int ProbeSerial(CPortContext& port, int opened, std::uint8_t* controllerAddr)
{
    if (opened != link::kResultOk) {
        return link::kErrComm;
    }
    port.linkKind = LINK_SERIAL;
    if (ProbeController(port, controllerAddr) == link::kResultOk) {
        return link::kResultOk;
    }
    platform::SerialClose(port.serialHandle);
    port.serialHandle = platform::kNoSerialHandle;
    return link::kErrComm;
}

}  // namespace
}  // namespace talvex::ports

using talvex::CPortContext;
namespace ports = talvex::ports;

int OpenComPort(int Port, unsigned char* ControllerAddr, int* PortHandle)
{
    return ports::OpenInFreeSlot(PortHandle, [&](CPortContext& port) {
        return ports::ProbeSerial(port, talvex::link::OpenSerialLink(port, Port), ControllerAddr);
    });
}

int OpenComPortByName(const char* Device, unsigned char* ControllerAddr, int* PortHandle)
{
    return ports::OpenInFreeSlot(PortHandle, [&](CPortContext& port) {
        return ports::ProbeSerial(port, talvex::link::OpenSerialLinkByName(port, Device),
                                  ControllerAddr);
    });
}

int AutoOpenComPort(int* Port, unsigned char* ControllerAddr, int /*Reserved*/, int* PortHandle)
{
    for (int port = 1; port <= ports::kAutoOpenLastPort; ++port) {
        if (OpenComPort(port, ControllerAddr, PortHandle) == talvex::link::kResultOk) {
            *Port = port;
            return talvex::link::kResultOk;
        }
    }
    return talvex::link::kErrComm;
}

int CloseSpecComPort(int PortHandle)
{
    return ports::CloseLinkOfKind(PortHandle, talvex::LINK_SERIAL);
}

int CloseComPort(void)
{
    for (int slot = ports::kFirstSlot; slot <= ports::kLastSlot; ++slot) {
        const CPortContext* port = ports::Find(slot);
        if (port != nullptr && port->openFlag == 1 && port->linkKind == talvex::LINK_SERIAL) {
            ports::CloseLinkOfKind(slot, talvex::LINK_SERIAL);
        }
    }
    return talvex::link::kResultOk;
}
