// The serial open and close calls.
#include "Talvex.h"
#include "link/serial_link.h"
#include "ports/lifecycle.h"

using namespace talvex;

namespace {

constexpr int kAutoOpenLastPort = 10;

}  // namespace

int OpenComPort(int Port, unsigned char* ControllerAddr, int* PortHandle)
{
    return ports::OpenInFreeSlot(PortHandle, ControllerAddr, [&](link::Link& link) {
        return link::OpenSerialLink(link, Port);
    });
}

int OpenComPortByName(const char* Device, unsigned char* ControllerAddr, int* PortHandle)
{
    return ports::OpenInFreeSlot(PortHandle, ControllerAddr, [&](link::Link& link) {
        return link::OpenSerialLinkByName(link, Device);
    });
}

int AutoOpenComPort(int* Port, unsigned char* ControllerAddr, int /*Reserved*/, int* PortHandle)
{
    if (!ports::PrepareOpen(PortHandle, {Port, ControllerAddr})) {
        return link::kErrInvalidArgument;
    }
    for (int port = 1; port <= kAutoOpenLastPort; ++port) {
        if (OpenComPort(port, ControllerAddr, PortHandle) == link::kResultOk) {
            *Port = port;
            return link::kResultOk;
        }
    }
    return link::kErrComm;
}

int CloseSpecComPort(int PortHandle)
{
    return ports::CloseLinkOfKind(PortHandle, link::LinkKind::kSerial);
}

int CloseComPort(void)
{
    for (int slot = link::kFirstSlot; slot <= link::kLastSlot; ++slot) {
        const link::Link* open = link::FindLink(slot);
        if (open != nullptr && open->kind == link::LinkKind::kSerial) {
            ports::CloseLinkOfKind(slot, link::LinkKind::kSerial);
        }
    }
    return link::kResultOk;
}
