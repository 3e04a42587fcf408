// The process-wide table of open links and the call frame of every command export.
#pragma once

#include "ports/port_context.h"

namespace talvex::ports {

inline constexpr int kFirstSlot = 1;
inline constexpr int kLastSlot = 255;

// The port context in slot `portHandle`, or nullptr for a handle outside
// 1..255 or an empty slot.
CPortContext* Find(int portHandle);

// The lowest empty slot, or 0 when all 255 are occupied.
int LowestEmptySlot();

// Puts `port` into the empty slot `slot`; the table owns it from then on.
void Occupy(int slot, CPortContext* port);

// Destroys the port context of `slot` (closing its link) and empties the slot.
void Release(int slot);

// The call frame: 55 for a bad handle or an empty slot, else the command's result.
template <class Command>
int WithPort(int portHandle, Command&& command)
{
    CPortContext* port = Find(portHandle);
    if (port == nullptr) {
        return link::kErrInvalidHandle;
    }
    return command(*port);
}

}  // namespace talvex::ports
