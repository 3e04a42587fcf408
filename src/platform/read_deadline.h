// The time-out arithmetic of serial reads and writes, without any clock of
// its own: 32-bit millisecond ticks in, "wait k ms" / "done" / "timed out"
// out. The POSIX serial code feeds it TickCount(); the fake platform feeds it
// its virtual clock. Both therefore give the five SerialTimeouts one meaning,
// the meaning of a Win32 COMMTIMEOUTS record:
//
// - Read of n bytes. The total budget readTotalMultiplier * n +
//   readTotalConstant runs from the read's start. The interval limit
//   readInterval starts at the first byte and restarts after every byte. The
//   read ends when n bytes have arrived (done), when the interval passes after
//   a byte (done), or when the total budget is spent (timed out), with the
//   bytes that arrived, maybe none.
// - Write of n bytes. The total budget writeTotalMultiplier * n +
//   writeTotalConstant runs from the write's start; the write ends when all n
//   bytes are written (done) or when the budget is spent (timed out).
// - A zero readInterval means "no interval limit"; a multiplier and constant
//   that are both zero mean "no total budget". With neither limit a read waits
//   until n bytes have arrived. The Win32 combinations with MAXDWORD that make
//   a read return at once have no special meaning here (the link never uses
//   them).
//
// Ticks wrap at 2^32: every limit is tested as `now - since >= limit` in
// unsigned 32-bit arithmetic, so a wrap during a call changes nothing.
//
// Use, for either direction:
//   start = now; loop { step = Next...Step(timeouts, progress, now);
//                       if (step.state != kWait) stop;
//                       wait at most step.waitMs for bytes (room); update progress; }
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace talvex::platform {

// A budget that is not used, or a wait without a time limit.
inline constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;

enum class DeadlineState : std::uint8_t {
    kWait,      // not finished: wait at most waitMs for more, then ask again
    kDone,      // all n bytes moved, or (read) the interval passed after a byte
    kTimedOut,  // the total budget is spent
};

struct DeadlineStep {
    DeadlineState state;
    // With kWait: how long to wait before asking again, at least 1 ms, or
    // kNoLimit when no limit is running. 0 otherwise.
    std::uint32_t waitMs;
};

// The read's total budget for `size` bytes in ms, kNoLimit when not used. A
// budget that does not fit 32 bits is cut to kNoLimit - 1.
std::uint32_t ReadTotalBudget(const SerialTimeouts& timeouts, std::uint32_t size);

// The write's total budget for `size` bytes in ms, kNoLimit when not used.
std::uint32_t WriteTotalBudget(const SerialTimeouts& timeouts, std::uint32_t size);

// Where a read stands. lastByteTick is the tick at which the latest byte
// arrived; it is ignored while received is 0.
struct ReadProgress {
    std::uint32_t startTick;  // tick at the read's start
    std::uint32_t lastByteTick;
    std::uint32_t received;  // bytes so far
    std::uint32_t size;      // bytes asked for (n)
};

// What a read does next at tick `now`. When the total budget and the interval
// pass at the same tick, the result is kTimedOut.
DeadlineStep NextReadStep(const SerialTimeouts& timeouts,
                          const ReadProgress& progress,
                          std::uint32_t now);

// Where a write stands.
struct WriteProgress {
    std::uint32_t startTick;  // tick at the write's start
    std::uint32_t written;    // bytes so far
    std::uint32_t size;       // bytes to write (n)
};

// What a write does next at tick `now`.
DeadlineStep NextWriteStep(const SerialTimeouts& timeouts,
                           const WriteProgress& progress,
                           std::uint32_t now);

}  // namespace talvex::platform
