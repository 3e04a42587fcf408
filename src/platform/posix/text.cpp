#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os_error.h"
#include "platform/platform.h"

namespace talvex::platform {

bool WidenText(const char* text, WideText* wide)
{
    if (text == nullptr || wide == nullptr) {
        SetLastOsError(EINVAL);
        return false;
    }
    const std::size_t length = std::strlen(text);
    // One character more, so that an empty text is memory of its own too.
    auto* chars = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (chars == nullptr) {
        SetLastOsError(ENOMEM);
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        chars[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    }
    *wide = {chars, length};
    return true;
}

}  // namespace talvex::platform
