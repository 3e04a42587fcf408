// The tick counter and the widening of 8-bit text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace talvex::platform {
namespace {

TEST(TickCount, FollowsTheMonotonicClockInMilliseconds)
{
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t first = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Unsigned subtraction gives the right distance even if the counter wraps between the two
    // readings.
    const std::uint32_t elapsed = TickCount() - first;
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    EXPECT_GE(elapsed, 29U);
    // Whole-millisecond readings can exceed the truncated wall time by one: from 0.9 to 31.0 ms
    // the ticks differ by 31, while the 30.1 ms between them truncate to 30.
    EXPECT_LE(elapsed, static_cast<std::uint32_t>(wall) + 1);
    YieldTimeSlice();
}

// The text WidenText gives, its memory released; nothing when it refuses.
std::optional<std::u16string> Widened(const char* text)
{
    WideText wide{};
    if (!WidenText(text, &wide)) {
        return std::nullopt;
    }
    std::u16string result(wide.chars, wide.length);
    // The caller owns the characters and releases them with free, here after the copy is made.
    std::free(wide.chars);
    return result;
}

TEST(WidenText, WidensEveryByteToTheSameValue)
{
    EXPECT_EQ(Widened("192.168.1.10"), u"192.168.1.10");
    // Bytes from 0x80 up would show a sign extension, where 0xE9 turns into 0xFFE9.
    EXPECT_EQ(Widened("\x7f\x80\xe9\xff"), (std::u16string{0x7F, 0x80, 0xE9, 0xFF}));
}

TEST(WidenText, DifferentTextsStayDifferent)
{
    // These are é in UTF-8 and in Latin-1. A decoder could make them equal; widening byte by byte
    // gives two units and one.
    const auto first = Widened("\xc3\xa9");
    const auto second = Widened("\xe9");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
}

TEST(WidenText, EmptyTextGivesEmptyText)
{
    EXPECT_EQ(Widened(""), u"");
}

TEST(WidenText, RefusesNullAndLeavesTheOutputAlone)
{
    char16_t old[] = u"old";
    WideText wide{old, 3};
    EXPECT_FALSE(WidenText(nullptr, &wide));
    EXPECT_EQ(wide.chars, old);
    EXPECT_EQ(wide.length, 3U);
    EXPECT_FALSE(WidenText("text", nullptr));
}

}  // namespace
}  // namespace talvex::platform
