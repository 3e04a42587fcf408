#include "ports/port_table.h"

namespace talvex::ports {

namespace {

// Entry 0 is never a slot. A plain array of raw pointers: loading the library
// runs no constructor for it, and unloading closes nothing.
CPortContext* gSlots[kLastSlot + 1];

}  // namespace

CPortContext* Find(int portHandle)
{
    if (portHandle < kFirstSlot || portHandle > kLastSlot) {
        return nullptr;
    }
    return gSlots[portHandle];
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

void Occupy(int slot, CPortContext* port)
{
    gSlots[slot] = port;
}

void Release(int slot)
{
    delete gSlots[slot];
    gSlots[slot] = nullptr;
}

}  // namespace talvex::ports
