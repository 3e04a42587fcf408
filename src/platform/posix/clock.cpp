/*
 * Supplies a wrapping monotonic millisecond tick and two ways for a thread to give up the
 * processor.
 */
#include <sched.h>
#include <time.h>

#include "platform/platform.h"

namespace talvex::platform {

std::uint32_t TickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
    // Wraps after about 49.7 days; unsigned subtraction of ticks stays right.
    return static_cast<std::uint32_t>(ms);
}

void YieldTimeSlice()
{
    sched_yield();
}

void Nap()
{
    const timespec nap{0, 1000000};
    nanosleep(&nap, nullptr);
}

}  // namespace talvex::platform
