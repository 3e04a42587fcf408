// The clock and text half of platform.h: the virtual tick and byte-for-byte widening.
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

bool WidenText(const char* text, std::u16string* wide)
{
    fake::detail::Record(std::string("WidenText ") + (text == nullptr ? "(null)" : text));
    if (fake::detail::ScriptedToFail("WidenText") || text == nullptr) {
        return false;
    }
    wide->clear();
    for (const char* at = text; *at != '\0'; ++at) {
        wide->push_back(static_cast<char16_t>(static_cast<unsigned char>(*at)));
    }
    return true;
}

}  // namespace talvex::platform
