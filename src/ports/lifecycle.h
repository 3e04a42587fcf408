// What the open and close calls share: the free slot, the identity probe, the close.
#pragma once

#include <cstdint>
#include <utility>

#include "diagnostics/failure_sentences.h"
#include "link/link.h"
#include "link/link_table.h"
#include "link/pointer_args.h"
#include "link/results.h"

namespace talvex::ports {

// One identity exchange on a freshly opened medium. True when an 8-byte reply
// with status 0x00 and a good CRC came: the answering address goes to
// *controllerAddr. Nothing is written otherwise.
bool ProbeController(link::Link& link, std::uint8_t* controllerAddr);

// Closes the medium of a link whose probe failed.
void AbandonMedium(link::Link& link);

// The start of every open call: RESULT_OK when the open may go on, with -1,
// the handle of a failed open, written to *linkHandle. Inside a trace function
// ERR_INVALID_ARGUMENT with nothing written; ERR_INVALID_ARGUMENT too, with -1
// written to a non-NULL `linkHandle`, when it or any of `pointers` is NULL:
// the call then returns that and opens nothing.
int StartOpen(int* linkHandle, link::Pointers pointers);

// After StartOpen: opens a medium with `openMedium` on a new link and probes
// it; the link goes into the lowest empty slot, written to *linkHandle, only
// when both succeeded. The slot is chosen first: a failed open leaves it
// empty, so the next open takes the same one. Otherwise, or when the table is
// full or memory runs out, leaves the table as it was and returns ERR_COMM.
template <class OpenMedium>
int OpenInFreeSlot(int* linkHandle, std::uint8_t* controllerAddr, OpenMedium&& openMedium)
{
    const int slot = link::ReserveEmptySlot();
    if (slot == 0) {
        diagnostics::NoFreeSlot();
        return link::kErrComm;
    }
    link::LinkOwner opened = link::NewLink();
    if (opened == nullptr) {
        diagnostics::NoMemoryForLink(slot);
        link::GiveBack(slot);
        return link::kErrComm;
    }
    opened->slot = slot;
    if (!openMedium(*opened)) {
        link::GiveBack(slot);
        return link::kErrComm;
    }
    if (!ProbeController(*opened, controllerAddr)) {
        AbandonMedium(*opened);
        link::GiveBack(slot);
        return link::kErrComm;
    }
    link::Occupy(slot, std::move(opened));
    *linkHandle = slot;
    return link::kResultOk;
}

// Closes the medium of a withdrawn link; a failing close is not reported.
void CloseMedium(link::Link& link);

// Closes the link in `slot` when it is of `kind` and `accept` says yes to it,
// once the call that may use it has ended; the slot is empty afterwards.
// False, changing nothing, for any other slot.
template <class Accept>
bool CloseLinkIf(int slot, link::LinkKind kind, Accept&& accept)
{
    link::Link* link = link::Withdraw(
        slot, [&](const link::Link& held) { return held.kind == kind && accept(held); });
    if (link == nullptr) {
        return false;
    }
    CloseMedium(*link);
    link::Release(slot, link);
    return true;
}

// The close of one link of `kind` by a close call: ERR_INVALID_HANDLE for a
// handle outside 1..255, ERR_COMM for an empty slot or a link of another
// kind, else the link is closed as CloseLinkIf does and 0 returned.
int CloseLinkOfKind(int linkHandle, link::LinkKind kind);

}  // namespace talvex::ports
