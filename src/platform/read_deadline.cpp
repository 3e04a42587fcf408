/*
 * Reads and writes share two steps: a multiplication and an addition give the total budget, and
 * comparing it with the elapsed ticks gives the state and the remaining wait. A read then shortens
 * that wait by its interval limit. Nothing is kept between calls, so each answer is only as good
 * as the progress and tick passed in.
 */
#include "platform/read_deadline.h"

#include <algorithm>

namespace talvex::platform {
namespace {

std::uint32_t TotalBudget(std::uint32_t multiplier, std::uint32_t constant, std::uint32_t size)
{
    if (multiplier == 0 && constant == 0) {
        return kNoLimit;
    }
    // The product is taken in 64 bits so it cannot wrap: 10 ms * 500000000 bytes is 5000000000,
    // cut to 4294967294, one below the value that means no limit.
    const std::uint64_t budget = std::uint64_t{multiplier} * size + constant;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(budget, kNoLimit - 1));
}

// The step of an unfinished transfer under its total budget alone.
DeadlineStep UnderBudget(std::uint32_t budget, std::uint32_t elapsed)
{
    if (budget == kNoLimit) {
        return {DeadlineState::kWait, kNoLimit};
    }
    if (elapsed >= budget) {
        return {DeadlineState::kTimedOut, 0};
    }
    return {DeadlineState::kWait, budget - elapsed};
}

}  // namespace

std::uint32_t ReadTotalBudget(const SerialTimeouts& timeouts, std::uint32_t size)
{
    return TotalBudget(timeouts.readTotalMultiplier, timeouts.readTotalConstant, size);
}

std::uint32_t WriteTotalBudget(const SerialTimeouts& timeouts, std::uint32_t size)
{
    return TotalBudget(timeouts.writeTotalMultiplier, timeouts.writeTotalConstant, size);
}

DeadlineStep NextReadStep(const SerialTimeouts& timeouts,
                          const ReadProgress& progress,
                          std::uint32_t now)
{
    // Tested before the clock, so a read whose last byte came late is still done, and so is a read
    // of 0 bytes.
    if (progress.received >= progress.size) {
        return {DeadlineState::kDone, 0};
    }
    DeadlineStep step =
        UnderBudget(ReadTotalBudget(timeouts, progress.size), now - progress.startTick);
    if (step.state != DeadlineState::kWait || progress.received == 0 ||
        timeouts.readInterval == 0) {
        return step;
    }
    const std::uint32_t sinceByte = now - progress.lastByteTick;
    if (sinceByte >= timeouts.readInterval) {
        return {DeadlineState::kDone, 0};
    }
    // With 70 ms of budget left, an interval of 20 ms and the last byte 5 ms ago, the wait is
    // min(70, 15) = 15 ms. kNoLimit is the largest value, so the interval also wins when there is
    // no budget.
    step.waitMs = std::min(step.waitMs, timeouts.readInterval - sinceByte);
    return step;
}

DeadlineStep NextWriteStep(const SerialTimeouts& timeouts,
                           const WriteProgress& progress,
                           std::uint32_t now)
{
    if (progress.written >= progress.size) {
        return {DeadlineState::kDone, 0};
    }
    return UnderBudget(WriteTotalBudget(timeouts, progress.size), now - progress.startTick);
}

}  // namespace talvex::platform
