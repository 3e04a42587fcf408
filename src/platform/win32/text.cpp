// Text conversion through the system's ANSI code page.
#include <windows.h>

#include <cstdlib>

#include "platform/platform.h"

namespace talvex::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

bool WidenText(const char* text, WideText* wide)
{
    if (text == nullptr || wide == nullptr) {
        return false;
    }
    // The first call measures, terminator included.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    auto* chars =
        static_cast<wchar_t*>(std::malloc(static_cast<std::size_t>(length) * sizeof(wchar_t)));
    if (chars == nullptr) {
        return false;
    }
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, chars, length) != length) {
        std::free(chars);
        return false;
    }
    *wide = {reinterpret_cast<char16_t*>(chars), static_cast<std::size_t>(length - 1)};
    return true;
}

}  // namespace talvex::platform
