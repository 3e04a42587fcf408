// Ctrl-C (SIGINT) and SIGTERM end watch and active after the call in progress.
#pragma once

namespace talvex::ctl {

void CatchStopRequests();
bool StopRequested();

// Sleeps up to `milliseconds`, waking early when a stop is requested.
void SleepUnlessStopped(long milliseconds);

}  // namespace talvex::ctl
