// Deadlines on the monotonic clock and the poll(2) time-out that reaches
// the earliest of them.
#pragma once

#include <chrono>
#include <optional>

namespace talvex::tools {

using Clock = std::chrono::steady_clock;

// A moment to wake at, or none (wait for ever).
using Deadline = std::optional<Clock::time_point>;

// The earlier of two deadlines; none only when both are none.
Deadline Earlier(Deadline a, Deadline b);

// Milliseconds from `now` to `deadline`, rounded up so that a wake-up is
// never early, at most a minute; -1 (wait for ever) without a deadline.
int PollTimeoutMs(Deadline deadline, Clock::time_point now);

}  // namespace talvex::tools
