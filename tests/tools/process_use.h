// What a running process uses, read from /proc: resident memory, CPU time
// and open descriptors, for tests that bound a tool's appetite.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace talvex::tools {

struct ProcessUse {
    std::size_t residentKiB = 0;
    double cpuSeconds = 0;  // user and system
    int descriptors = 0;
};

// Throws std::runtime_error when the process cannot be read.
ProcessUse UseOf(pid_t pid);

}  // namespace talvex::tools
