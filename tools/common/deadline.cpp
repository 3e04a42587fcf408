/*
 * Merges optional wake-up moments and turns one into a poll time-out.
 */
#include "common/deadline.h"

#include <algorithm>

namespace talvex::tools {

Deadline Earlier(Deadline a, Deadline b)
{
    if (!a || (b && *b < *a)) {
        return b;
    }
    return a;
}

int PollTimeoutMs(Deadline deadline, Clock::time_point now)
{
    if (!deadline) {
        return -1;
    }
    constexpr long long kLongestWaitMs = 60000;
    // 1.2 ms left gives 2; a deadline already past gives 0, not a negative endless wait.
    const long long wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    return static_cast<int>(std::clamp(wait, 0LL, kLongestWaitMs));
}

}  // namespace talvex::tools
