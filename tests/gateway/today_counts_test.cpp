// The day's people counts from a real store on a virtual clock, in a zone
// whose midnight is not UTC's.
#include <gtest/gtest.h>

#include <ctime>

#include "counts/today_counts.h"
#include "scoped_time_zone.h"
#include "store/sqlite_store.h"

namespace talvex::gateway {
namespace {

constexpr UnixMillis kHour = UnixMillis{3600} * 1000;
// Midnight of 25 December 2026 in Berlin.
constexpr UnixMillis kChristmas = 1798153200000;  // 2026-12-24T23:00:00Z

class TodayCountsTest : public ::testing::Test {
protected:
    // A pass of `portal`'s person (item 0) or of an item, received at `at`;
    // each with its own pass number, so that none is a suspected redelivery.
    void Pass(const std::string& portal,
              std::uint8_t direction,
              UnixMillis at,
              std::uint8_t item = 0,
              EventKind kind = EventKind::kTag)
    {
        Event event;
        event.portal = portal;
        event.kind = kind;
        event.receivedAt = at;
        ++passes_;
        event.raw = {0x0C, 0x00, 0x00, 0x01, direction, static_cast<std::uint8_t>(passes_),
                     0x00, item, 0x02, 0x00};
        ASSERT_EQ(store_.Append(event).result, AppendResult::kCommitted);
    }

    static void ReadAll(TodayCounts& counts)
    {
        for (int i = 0; i < 1000 && !counts.Read(2); ++i) {
        }
    }

    const testing::ScopedTimeZone zone_{"CET-1CEST,M3.5.0,M10.5.0/3"};  // Berlin
    SqliteStore store_{StoreOptions{":memory:"}};
    UnixMillis now_ = kChristmas + 10 * kHour;
    TodayCounts::Clock clock_ = [this] { return now_; };
    int passes_ = 0;
};

TEST_F(TodayCountsTest, StartsFromTheDaysStoredEventsThenFollowsNewOnes)
{
    Pass("p1", 1, kChristmas - 1);  // the evening before
    Pass("p1", 1, kChristmas);
    Pass("p1", 1, kChristmas + kHour);
    Pass("p1", 2, kChristmas + 2 * kHour);
    Pass("p1", 1, kChristmas + 2 * kHour, 1);  // an item
    Pass("p2", 2, kChristmas + 3 * kHour, 0, EventKind::kChannel);
    Pass("p2", 1, kChristmas + 3 * kHour, 0, EventKind::kEas);

    TodayCounts counts(store_, clock_);
    ReadAll(counts);
    EXPECT_EQ(counts.Day().date, "2026-12-25");
    EXPECT_EQ(counts.Of("p1"), (PortalCount{2, 1}));
    EXPECT_EQ(counts.Of("p2"), (PortalCount{0, 1}));
    EXPECT_EQ(counts.Of("p3"), (PortalCount{0, 0}));
    EXPECT_TRUE(counts.TakeChanges().everyPortal);

    Pass("p2", 1, now_);
    EXPECT_TRUE(counts.Read(100));
    EXPECT_EQ(counts.Of("p2"), (PortalCount{1, 1}));
    const TodayCounts::Changes changes = counts.TakeChanges();
    EXPECT_FALSE(changes.everyPortal);
    EXPECT_EQ(changes.portals, std::set<std::string>{"p2"});
    EXPECT_TRUE(counts.TakeChanges().portals.empty());

    // A restart counts the same from the store.
    TodayCounts again(store_, clock_);
    ReadAll(again);
    EXPECT_EQ(again.Of("p1"), (PortalCount{2, 1}));
    EXPECT_EQ(again.Of("p2"), (PortalCount{1, 1}));
}

TEST_F(TodayCountsTest, ASuspectedRedeliveryIsNotCountedAgain)
{
    TodayCounts counts(store_, clock_);
    Event event;
    event.portal = "p1";
    event.receivedAt = now_;
    event.raw = {0x0C, 0x00, 0x00, 0x01, 0x01, 0x05, 0x00, 0x00, 0x01, 0x00};
    for (int offered = 0; offered < 2; ++offered) {
        Event copy = event;
        ASSERT_EQ(store_.Append(copy).result, AppendResult::kCommitted);
        EXPECT_EQ(copy.redeliverySuspected, offered == 1);
    }
    ReadAll(counts);
    EXPECT_EQ(counts.Of("p1"), (PortalCount{1, 0}));
}

TEST_F(TodayCountsTest, ANewDayStartsFromZeroAtLocalMidnight)
{
    TodayCounts counts(store_, clock_);
    Pass("p1", 1, now_);
    ReadAll(counts);
    counts.TakeChanges();
    EXPECT_FALSE(counts.Turn());

    now_ = kChristmas + 24 * kHour - 1;
    EXPECT_FALSE(counts.Turn());
    now_ += 1;
    EXPECT_TRUE(counts.Turn());
    EXPECT_EQ(counts.Day().date, "2026-12-26");
    EXPECT_EQ(counts.Of("p1"), (PortalCount{0, 0}));
    EXPECT_TRUE(counts.TakeChanges().everyPortal);

    // The next midnight passes before the tick sees it: the first event of
    // that day turns it, and one of the day before, stored after it, counts
    // for neither.
    now_ = kChristmas + 48 * kHour + 5;
    Pass("p1", 2, now_ - 4);
    Pass("p1", 2, now_ - 6);
    ReadAll(counts);
    EXPECT_EQ(counts.Day().date, "2026-12-27");
    EXPECT_EQ(counts.Of("p1"), (PortalCount{0, 1}));
}

TEST_F(TodayCountsTest, AClockSetBackCountsThatDayAgainFromTheStore)
{
    Pass("p1", 1, now_);
    Pass("p1", 2, now_ + 1);
    now_ += 24 * kHour;  // the clock ran a day ahead
    TodayCounts counts(store_, clock_);
    Pass("p1", 1, now_);
    ReadAll(counts);
    EXPECT_EQ(counts.Day().date, "2026-12-26");
    EXPECT_EQ(counts.Of("p1"), (PortalCount{1, 0}));

    now_ -= 24 * kHour;
    EXPECT_TRUE(counts.Turn());
    ReadAll(counts);
    EXPECT_EQ(counts.Day().date, "2026-12-25");
    EXPECT_EQ(counts.Of("p1"), (PortalCount{1, 1}));
}

}  // namespace
}  // namespace talvex::gateway
