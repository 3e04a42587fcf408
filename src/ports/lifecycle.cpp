/*
 * Holds the steps that the open and close calls have in common. An open passes StartOpen before it
 * touches a medium, then stays open only if ProbeController gets its identity reply; AbandonMedium
 * lets go of a medium whose probe failed. A close by handle runs through CloseLinkOfKind and
 * CloseLinkIf to CloseMedium.
 */
#include "ports/lifecycle.h"

#include "diagnostics/call_start.h"
#include "diagnostics/failure_sentences.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "link/reply.h"

namespace talvex::ports {

int StartOpen(int* linkHandle, link::Pointers pointers)
{
    if (!diagnostics::StartCall()) {
        return link::kErrInvalidArgument;
    }
    if (linkHandle != nullptr) {
        *linkHandle = -1;
    }
    if (linkHandle == nullptr || link::AnyNull(pointers)) {
        diagnostics::NullArgument(link::LowestEmptySlot());
        return link::kErrInvalidArgument;
    }
    return link::kResultOk;
}

// *controllerAddr is input and output: the request goes to the address it holds, and a failed
// probe leaves it unchanged for another try.
bool ProbeController(link::Link& link, std::uint8_t* controllerAddr)
{
    // The fixed-length search takes only a whole frame with status 0x00 and a
    // good CRC, so the reply it found needs no further check.
    if (link::SendAndReceive(link, *controllerAddr,
                             {link::kCmdIdentity, {}, link::kIdentityReplyLength}) !=
        link::kResultOk) {
        return false;
    }
    *controllerAddr = link::Reply(link).Address();
    return true;
}

void AbandonMedium(link::Link& link)
{
    link.medium->abandon(link);
}

void CloseMedium(link::Link& link)
{
    link.medium->close(link);
}

int CloseLinkOfKind(int linkHandle, link::LinkKind kind)
{
    if (linkHandle < link::kFirstSlot || linkHandle > link::kLastSlot) {
        diagnostics::NoLinkForHandle(linkHandle);
        return link::kErrInvalidHandle;
    }
    // The predicate accepts everything, so only the kind decides. Handle 5 on a serial link,
    // closed as kNet, gives kErrComm, not kErrInvalidHandle.
    if (!CloseLinkIf(linkHandle, kind, [](const link::Link&) { return true; })) {
        diagnostics::NoLinkOfKind(linkHandle, kind == link::LinkKind::kNet);
        return link::kErrComm;
    }
    return link::kResultOk;
}

}  // namespace talvex::ports
