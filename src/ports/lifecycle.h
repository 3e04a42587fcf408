// What the open and close calls share: the free slot, the identity probe, the close.
#pragma once

#include <cstdint>
#include <new>

#include "link/protocol.h"
#include "ports/port_table.h"

#include "ports/port_context.h"

namespace talvex::ports {

// One identity exchange on a freshly opened medium. 0 when an 8-byte reply
// with status 0x00 and a good CRC came: the answering address goes to
// *controllerAddr and the link counts as open. 48 otherwise, nothing written.
int ProbeController(CPortContext& port, std::uint8_t* controllerAddr);

// Runs `openAndProbe` on a new port context in the lowest empty slot and
// writes the slot to *portHandle on 0. On failure, or when the table is full
// or memory runs out, writes -1, leaves the table as it was and returns 48.
template <class OpenAndProbe>
int OpenInFreeSlot(int* portHandle, OpenAndProbe&& openAndProbe)
{
    *portHandle = -1;
    const int slot = LowestEmptySlot();
    if (slot == 0) {
        return link::kErrComm;
    }
    auto* port = new (std::nothrow) CPortContext;
    if (port == nullptr) {
        return link::kErrComm;
    }
    Occupy(slot, port);
    if (openAndProbe(*port) != link::kResultOk) {
        Release(slot);
        return link::kErrComm;
    }
    *portHandle = slot;
    return link::kResultOk;
}

// The close of one link of `kind`: 55 for a handle outside 1..255, 48 for an
// empty slot or a link that is not open or of another kind, else the link is
// closed (a failing close is not reported), the slot emptied and 0 returned.
int CloseLinkOfKind(int portHandle, int kind);

}  // namespace talvex::ports
