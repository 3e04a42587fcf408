// Text conversion through the system's ANSI code page.
#include <windows.h>

#include <new>
#include <string>

#include "platform/platform.h"

namespace talvex::platform {

bool WidenText(const char* text, std::u16string* wide)
{
    if (text == nullptr || wide == nullptr) {
        return false;
    }
    // The first call measures, terminator included.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    try {
        std::wstring converted(static_cast<std::size_t>(length), L'\0');
        if (MultiByteToWideChar(CP_ACP, 0, text, -1, converted.data(), length) != length) {
            return false;
        }
        converted.pop_back();
        *wide = std::u16string(converted.begin(), converted.end());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace talvex::platform
