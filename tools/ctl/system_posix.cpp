#include <signal.h>
#include <unistd.h>

#include "ctl/system.h"

namespace talvex::ctl {

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

void LocalTime(std::time_t time, std::tm& fields)
{
    localtime_r(&time, &fields);
}

void UtcTime(std::time_t time, std::tm& fields)
{
    gmtime_r(&time, &fields);
}

void CatchStopSignals(void (*handler)(int))
{
    // No SA_RESTART: a call that blocks in the library returns at once.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void UseBinaryMode(std::FILE* /*stream*/) {}

}  // namespace talvex::ctl
