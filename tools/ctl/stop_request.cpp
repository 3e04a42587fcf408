#include "ctl/stop_request.h"

#include <signal.h>

#include <chrono>
#include <thread>

namespace talvex::ctl {
namespace {

volatile sig_atomic_t stopRequested = 0;

void OnStop(int /*signal*/)
{
    stopRequested = 1;
}

}  // namespace

void CatchStopRequests()
{
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested()
{
    return stopRequested != 0;
}

void SleepUnlessStopped(long milliseconds)
{
    constexpr long kSliceMs = 20;
    for (long slept = 0; slept < milliseconds && !StopRequested(); slept += kSliceMs) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min(kSliceMs, milliseconds - slept)));
    }
}

}  // namespace talvex::ctl
