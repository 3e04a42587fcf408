#include "ports/lifecycle.h"

#include "link/exchange.h"
#include "link/reply.h"

namespace talvex::ports {

int ProbeController(CPortContext& port, std::uint8_t* controllerAddr)
{
    const int received = link::Transact(port, *controllerAddr, link::kCmdIdentity, {},
                                        link::ReplyKind::kOfFixedLength);
    if (received != link::kResultOk || !link::CrcResidueIsZero(port) ||
        link::Reply(port).StatusCode() != 0) {
        return link::kErrComm;
    }
    *controllerAddr = link::Reply(port).Address();
    port.openFlag = 1;
    return link::kResultOk;
}

int CloseLinkOfKind(int portHandle, int kind)
{
    if (portHandle < kFirstSlot || portHandle > kLastSlot) {
        return link::kErrInvalidHandle;
    }
    CPortContext* port = Find(portHandle);
    if (port == nullptr || port->openFlag == 0 || port->linkKind != kind) {
        return link::kErrComm;
    }
    if (kind == LINK_SERIAL) {
        port->CloseSerialLink();
    } else {
        port->CloseNetLink();
    }
    Release(portHandle);
    return link::kResultOk;
}

}  // namespace talvex::ports
