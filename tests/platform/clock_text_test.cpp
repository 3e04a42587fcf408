// The tick counter and the widening of 8-bit text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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
    const std::uint32_t elapsed = TickCount() - first;
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    EXPECT_GE(elapsed, 29U);
    EXPECT_LE(elapsed, static_cast<std::uint32_t>(wall) + 1);
    YieldTimeSlice();
}

TEST(WidenText, WidensEveryByteToTheSameValue)
{
    std::u16string wide;
    ASSERT_TRUE(WidenText("192.168.1.10", &wide));
    EXPECT_EQ(wide, u"192.168.1.10");
    ASSERT_TRUE(WidenText("\x7f\x80\xe9\xff", &wide));
    EXPECT_EQ(wide, (std::u16string{0x7F, 0x80, 0xE9, 0xFF}));
}

TEST(WidenText, DifferentTextsStayDifferent)
{
    std::u16string first;
    std::u16string second;
    ASSERT_TRUE(WidenText("\xc3\xa9", &first));
    ASSERT_TRUE(WidenText("\xe9", &second));
    EXPECT_NE(first, second);
}

TEST(WidenText, EmptyTextGivesEmptyText)
{
    std::u16string wide = u"old";
    ASSERT_TRUE(WidenText("", &wide));
    EXPECT_TRUE(wide.empty());
}

TEST(WidenText, RefusesNullAndLeavesTheOutputAlone)
{
    std::u16string wide = u"old";
    EXPECT_FALSE(WidenText(nullptr, &wide));
    EXPECT_EQ(wide, u"old");
    EXPECT_FALSE(WidenText("text", nullptr));
}

}  // namespace
}  // namespace talvex::platform
