// The network open and close calls.
#include <string>
#include <utility>

#include "Talvex.h"
#include "link/net_link.h"
#include "ports/lifecycle.h"

namespace talvex::ports {
namespace {

// One link per address text: an earlier network link with exactly the same
// text is closed, whatever becomes of the new one. Serial links hold no text
// and are never looked at.
void CloseLinkTo(const std::u16string& addressText)
{
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        const CPortContext* port = Find(slot);
        if (port != nullptr && port->linkKind == LINK_NET && port->addressText == addressText) {
            CloseLinkOfKind(slot, LINK_NET);
            return;
        }
    }
}

// Connects and probes; on a failed probe the socket is closed without a
// shutdown and the socket library's start-up balanced, since CloseNetLink
// closes nothing before the probe succeeded.
int ConnectAndProbe(CPortContext& port,
                    int portNumber,
                    const char* addressText,
                    std::uint8_t* controllerAddr)
{
    if (link::OpenNetLink(port, portNumber, addressText) != link::kResultOk) {
        return link::kErrComm;
    }
    port.linkKind = LINK_NET;
    if (ProbeController(port, controllerAddr) == link::kResultOk) {
        return link::kResultOk;
    }
    platform::SocketClose(port.socket);
    port.socket = platform::kInvalidSocket;
    platform::SocketCleanup();
    return link::kErrComm;
}

}  // namespace
}  // namespace talvex::ports

using talvex::CPortContext;
namespace ports = talvex::ports;

int OpenNetPort(int Port, const char* IPAddr, unsigned char* ControllerAddr, int* PortHandle)
{
    std::u16string addressText;
    if (IPAddr == nullptr || !talvex::platform::WidenText(IPAddr, &addressText)) {
        *PortHandle = -1;
        return talvex::link::kErrComm;
    }
    ports::CloseLinkTo(addressText);
    return ports::OpenInFreeSlot(PortHandle, [&](CPortContext& port) {
        const int probed = ports::ConnectAndProbe(port, Port, IPAddr, ControllerAddr);
        if (probed == talvex::link::kResultOk) {
            port.portNumber = Port;
            port.addressText = std::move(addressText);
        }
        return probed;
    });
}

int CloseNetPort(int PortHandle)
{
    return ports::CloseLinkOfKind(PortHandle, talvex::LINK_NET);
}
