/*
 * Turns the stop signals into reads from a descriptor, which needs them blocked first, since a
 * signal delivered the default way would end the program.
 */
#include "common/stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>

namespace talvex::tools {

UniqueFd WatchStopSignals()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return UniqueFd(signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC));
}

}  // namespace talvex::tools
