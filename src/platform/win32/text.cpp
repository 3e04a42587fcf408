// Text conversion through the system's ANSI code page.
#include <windows.h>

#include <cstdlib>

#include "platform/os_error.h"
#include "platform/platform.h"

namespace talvex::platform {

// The buffer is filled as wchar_t and handed out as char16_t, so both must have the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// On success the caller owns the characters and releases them with std::free; on failure the
// output is left untouched.
bool WidenText(const char* text, WideText* wide)
{
    if (text == nullptr || wide == nullptr) {
        SetLastOsError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The first call measures, terminator included.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // Even an empty text measures 1 for its terminator, so 0 can only be a failure.
    if (length <= 0) {
        SetLastOsError(static_cast<int>(GetLastError()));
        return false;
    }
    // "AB" measures 3, so three units are allocated, while the length handed out is 2.
    auto* chars =
        static_cast<wchar_t*>(std::malloc(static_cast<std::size_t>(length) * sizeof(wchar_t)));
    if (chars == nullptr) {
        SetLastOsError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, chars, length) != length) {
        SetLastOsError(static_cast<int>(GetLastError()));
        std::free(chars);
        return false;
    }
    *wide = {reinterpret_cast<char16_t*>(chars), static_cast<std::size_t>(length - 1)};
    return true;
}

}  // namespace talvex::platform
