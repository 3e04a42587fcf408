/*
 * Millisecond ticks that wrap after about 49.7 days, and two short sleeps.
 */
#include <windows.h>

#include "platform/platform.h"

namespace talvex::platform {

std::uint32_t TickCount()
{
    return GetTickCount();
}

void YieldTimeSlice()
{
    Sleep(0);
}

void Nap()
{
    Sleep(1);
}

}  // namespace talvex::platform
