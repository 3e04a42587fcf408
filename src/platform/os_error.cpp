#include "platform/os_error.h"

#include "platform/platform.h"

namespace talvex::platform {
namespace {

// Per thread, as errno is: calls on different links may fail at once.
thread_local int lastOsError = 0;

}  // namespace

void SetLastOsError(int osError)
{
    lastOsError = osError;
}

int LastOsError()
{
    return lastOsError;
}

}  // namespace talvex::platform
