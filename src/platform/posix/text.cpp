#include <cstring>
#include <new>
#include <utility>

#include "platform/platform.h"

namespace talvex::platform {

bool WidenText(const char* text, std::u16string* wide)
{
    if (text == nullptr || wide == nullptr) {
        return false;
    }
    try {
        const std::size_t length = std::strlen(text);
        std::u16string widened(length, u'\0');
        for (std::size_t i = 0; i < length; ++i) {
            widened[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        }
        *wide = std::move(widened);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace talvex::platform
