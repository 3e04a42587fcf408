/*
 * Produces jittered reconnect waits from a growing delay and a random state, which Reset leaves
 * running.
 */
#include "portal/backoff.h"

#include <algorithm>

namespace talvex::gateway {

// The low bit is set because xorshift never leaves a state of 0.
Backoff::Backoff(std::chrono::milliseconds initial,
                 std::chrono::milliseconds max,
                 std::uint32_t seed)
    : initial_(initial), max_(std::max(max, initial)), current_(initial), state_(seed | 1U)
{
}

std::chrono::milliseconds Backoff::Next()
{
    // xorshift32: the jitter needs spread, not quality.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    const auto full = current_.count();
    const auto half = full / 2;
    // With `full` 1000, the wait is 500 to 1000.
    const auto wait =
        half + static_cast<std::int64_t>(state_ % static_cast<std::uint32_t>(full - half + 1));
    current_ = std::min(current_ * 2, max_);
    return std::chrono::milliseconds(wait);
}

void Backoff::Reset()
{
    current_ = initial_;
}

}  // namespace talvex::gateway
