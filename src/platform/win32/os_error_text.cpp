/*
 * Turns system error codes into text for people, and sorts out the codes that deserve a hint or
 * mean a lost connection.
 */
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace talvex::platform {

void DescribeOsError(int osError, char* text, std::size_t size)
{
    // System messages can hold inserts such as %1. No arguments are passed for them, so they have
    // to stay as they are.
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD code = static_cast<DWORD>(osError);
    const auto capacity = static_cast<DWORD>(size);
    // English where the system has it, else the system's own language.
    DWORD length =
        FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
                       capacity, nullptr);
    if (length == 0) {
        length = FormatMessageA(flags, nullptr, code, 0, text, capacity, nullptr);
    }
    if (length == 0) {
        std::snprintf(text, size, "system error %d", osError);
        return;
    }
    // "Access is denied.\r\n" becomes "Access is denied". The length test comes first, so a text
    // made only of these characters ends up empty instead of being read before its start.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        --length;
    }
    text[length] = '\0';
}

const char* DeviceOpenHint(int osError)
{
    // A COM port that another program holds answers "access denied".
    return osError == ERROR_ACCESS_DENIED ? "another program may have it open" : nullptr;
}

bool IsPeerGone(int osError)
{
    return osError == WSAECONNRESET || osError == WSAECONNABORTED || osError == WSAESHUTDOWN;
}

}  // namespace talvex::platform
