// The process-wide table of open links: a link is in the table exactly while it is open.
#pragma once

#include "link/link.h"

namespace talvex::link {

inline constexpr int kFirstSlot = 1;
inline constexpr int kLastSlot = 255;

// The link in slot `linkHandle`, or nullptr for a handle outside 1..255 or an
// empty slot.
Link* FindLink(int linkHandle);

// The lowest empty slot, or 0 when all 255 are occupied.
int LowestEmptySlot();

// Puts an open link into the empty slot `slot` (its own slot); the table owns
// it from then on.
void Occupy(int slot, LinkOwner link);

// Frees the link of `slot`, whose medium is closed, and empties the slot.
void Release(int slot);

}  // namespace talvex::link
