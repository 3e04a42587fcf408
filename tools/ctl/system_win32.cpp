/*
 * Implements the tool's operating-system calls with the Microsoft C runtime.
 */
#include <fcntl.h>
#include <io.h>

#include <csignal>

#include "ctl/system.h"

namespace talvex::ctl {

bool StderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

void LocalTime(std::time_t time, std::tm& fields)
{
    // The result comes first here, the reverse of the argument order of POSIX localtime_r;
    // gmtime_s below follows suit.
    localtime_s(&fields, &time);
}

void UtcTime(std::time_t time, std::tm& fields)
{
    gmtime_s(&fields, &time);
}

void CatchStopSignals(void (*handler)(int))
{
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
}

void UseBinaryMode(std::FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

}  // namespace talvex::ctl
