// SIGINT, SIGTERM and SIGHUP as a descriptor that a poll loop watches, so that a
// stop request ends the loop between two steps and the program tidies up.
#pragma once

#include "common/unique_fd.h"

namespace talvex::tools {

// Blocks SIGINT, SIGTERM and SIGHUP, ignores SIGPIPE (a peer that went away shows
// as a failed write), and returns a signalfd that becomes readable when a
// stop is requested; invalid, with errno set, on failure. Call it before
// any thread starts, so that every thread keeps the signals blocked.
UniqueFd WatchStopSignals();

}  // namespace talvex::tools
