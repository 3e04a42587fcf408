// The poll time-out that wakes a relay when a decoder has bytes to give up.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

#include "spy/direction.h"

namespace talvex::spy {

// Milliseconds from `now` to `deadline`, rounded up; -1 (wait for ever) without one.
inline int PollTimeoutMs(std::optional<Clock::time_point> deadline, Clock::time_point now)
{
    if (!deadline) {
        return -1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60000));
}

// The earlier of two deadlines.
inline std::optional<Clock::time_point> Earlier(std::optional<Clock::time_point> a,
                                                std::optional<Clock::time_point> b)
{
    if (!a || (b && *b < *a)) {
        return b;
    }
    return a;
}

}  // namespace talvex::spy
