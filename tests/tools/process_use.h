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

#if defined(__SANITIZE_ADDRESS__)
#define TALVEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVEX_ADDRESS_SANITIZER 1
#endif
#endif

// A bound on resident memory, for the builds users run. AddressSanitizer
// keeps freed memory in quarantine (256 MiB by default) and adds its shadow,
// so its builds get that much on top.
constexpr std::size_t ResidentBoundKiB(std::size_t kib)
{
#if defined(TALVEX_ADDRESS_SANITIZER)
    return kib + std::size_t{512} * 1024;
#else
    return kib;
#endif
}

}  // namespace talvex::tools
