/*
 * Turns stop signals into a flag: the handler only sets it, and loops and sleeps poll it.
 */
#include "ctl/stop_request.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "ctl/system.h"

namespace talvex::ctl {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnStop(int /*signal*/)
{
    stopRequested = 1;
}

}  // namespace

void CatchStopRequests()
{
    CatchStopSignals(OnStop);
}

bool StopRequested()
{
    return stopRequested != 0;
}

void SleepUnlessStopped(long milliseconds)
{
    constexpr long kSliceMs = 20;
    // A request for 50 ms sleeps 20, 20 and 10; zero or less returns at once.
    for (long slept = 0; slept < milliseconds && !StopRequested(); slept += kSliceMs) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min(kSliceMs, milliseconds - slept)));
    }
}

}  // namespace talvex::ctl
