#include "platform/os_error.h"

#include "platform/platform.h"

#include <cstdint>

namespace talvex::platform {

// Per thread, as errno is: calls on different links may fail at once. The
// number is the value itself, so keeping it never allocates.
void SetLastOsError(int osError)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the pointer only carries the number.
    void* const value = reinterpret_cast<void*>(static_cast<std::intptr_t>(osError));
    SetThreadValue(ThreadValue::kLastOsError, value);
}

int LastOsError()
{
    return static_cast<int>(
        reinterpret_cast<std::intptr_t>(GetThreadValue(ThreadValue::kLastOsError)));
}

}  // namespace talvex::platform
