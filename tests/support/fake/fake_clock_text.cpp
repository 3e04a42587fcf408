// The clock and text half of platform.h: the virtual tick and byte-for-byte widening.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fake_state.h"

namespace talvex::platform {

std::uint32_t TickCount()
{
    return fake::detail::Fake().tick;
}

void YieldTimeSlice()
{
    auto& state = fake::detail::Fake();
    state.tick += state.yieldStep;
}

// Moves a fixed 1 ms, whatever step SetYieldStep has set.
void Nap()
{
    fake::detail::Fake().tick += 1;
}

bool WidenText(const char* text, WideText* wide)
{
    fake::detail::Record(std::string("WidenText ") + (text == nullptr ? "(null)" : text));
    // The script is asked first, so a call with NULL text uses up its place in the script too.
    if (fake::detail::ScriptedToFail("WidenText") || text == nullptr) {
        fake::detail::Failing("WidenText", EINVAL);
        return false;
    }
    const std::size_t length = std::strlen(text);
    auto* chars = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (chars == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where char
        // is signed: 0xE9 becomes 0x00E9, not 0xFFE9.
        chars[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    }
    *wide = {chars, length};
    // The malloc block now belongs to the caller, through `wide`.
    return true;
}

}  // namespace talvex::platform
