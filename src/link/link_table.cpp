#include "link/link_table.h"

namespace talvex::link {

namespace {

// Entry 0 is never a slot. A plain array of raw pointers: loading the library
// runs no constructor for it, and unloading closes nothing.
Link* gSlots[kLastSlot + 1];

}  // namespace

Link* FindLink(int linkHandle)
{
    if (linkHandle < kFirstSlot || linkHandle > kLastSlot) {
        return nullptr;
    }
    return gSlots[linkHandle];
}

int LowestEmptySlot()
{
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        if (gSlots[slot] == nullptr) {
            return slot;
        }
    }
    return 0;
}

void Occupy(int slot, LinkOwner link)
{
    link->inTable = true;
    gSlots[slot] = link.release();
}

void Release(int slot)
{
    const LinkOwner freed(gSlots[slot]);
    gSlots[slot] = nullptr;
}

}  // namespace talvex::link
