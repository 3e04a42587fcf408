/*
 * Turns errno values into message text, an optional hint for a failed device open, and a lost-peer
 * test.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace talvex::platform {

void DescribeOsError(int osError, char* text, std::size_t size)
{
    // The English text whatever the host's locale, and safe on any thread.
    const char* description = strerrordesc_np(osError);
    // Null for a number the C library does not know: 9999 gives "system error 9999".
    if (description != nullptr) {
        std::snprintf(text, size, "%s", description);
    } else {
        std::snprintf(text, size, "system error %d", osError);
    }
}

const char* DeviceOpenHint(int osError)
{
    switch (osError) {
        case EACCES:
        case EPERM:
            return "on Linux, adding the user to the dialout group usually fixes this";
        case EBUSY:
            return "another program has it open";
        default:
            // Null means there is no hint, so callers must check before printing.
            return nullptr;
    }
}

bool IsPeerGone(int osError)
{
    return osError == EPIPE || osError == ECONNRESET;
}

}  // namespace talvex::platform
