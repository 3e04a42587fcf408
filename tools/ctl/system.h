// What talvexctl asks of the operating system beyond the library: the one
// seam between the POSIX and the Windows build of the tool.
#pragma once

#include <cstdio>
#include <ctime>

namespace talvex::ctl {

// Whether stderr is a terminal, where progress lines are worth showing.
bool StderrIsTerminal();

// Breaks `time` into the local time zone's fields, safe on any thread.
void LocalTime(std::time_t time, std::tm& fields);
void UtcTime(std::time_t time, std::tm& fields);

// Calls `handler` on Ctrl-C and on a request to terminate.
void CatchStopSignals(void (*handler)(int));

// Makes `stream` carry bytes unchanged ("-" files on Windows, where the
// standard streams translate line ends).
void UseBinaryMode(std::FILE* stream);

}  // namespace talvex::ctl
