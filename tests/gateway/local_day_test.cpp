/*
 * Checks that an instant maps to the right calendar day of the local time zone, including days
 * that are not 24 hours long. Each row of the table gives a zone, an instant, and the date and
 * bounds expected for it, and one parameterised body runs them all. The body sets the zone before
 * it asks for the day, then asks again from the first and last millisecond of the answer, which
 * must lead to the same day.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "counts/local_day.h"
#include "scoped_time_zone.h"

namespace talvex::gateway {
namespace {

// timegm reads the fields as UTC whatever zone is set, so the table can be built before a test
// picks its zone. Years count from 1900 and months from 0, so December 2026 becomes 126 and 11.
UnixMillis Utc(int year, int month, int day, int hour, int minute, int millis = 0)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return static_cast<UnixMillis>(timegm(&parts)) * 1000 + millis;
}

// Zones as POSIX rules, so that the cases hold whatever time zone data the
// machine has: central Europe, and Chile, whose clocks skip midnight.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

struct DayCase {
    const char* name;
    const char* zone;
    UnixMillis time;
    const char* date;
    const char* start;
    // Exclusive: the first millisecond that no longer belongs to the day.
    const char* end;
};

// GoogleTest finds this overload by argument lookup and shows the case name in its output in place
// of the raw bytes of the struct.
void PrintTo(const DayCase& c, std::ostream* os)
{
    *os << c.name;
}

// POSIX offsets count westward, so a minus sign means ahead of UTC. In half_hour_zone 20:00Z on
// the 25th is 01:30 on the 26th, a day that began at 18:30Z on the 25th.
const DayCase kDayCases[] = {
    {"utc", "UTC0", Utc(2026, 12, 25, 12, 0), "2026-12-25", "2026-12-25T00:00:00.000Z",
     "2026-12-26T00:00:00.000Z"},
    {"east_of_utc_before_utc_midnight", kBerlin, Utc(2026, 12, 24, 23, 30), "2026-12-25",
     "2026-12-24T23:00:00.000Z", "2026-12-25T23:00:00.000Z"},
    {"last_millisecond_of_the_day", kBerlin, Utc(2026, 12, 25, 22, 59, 999), "2026-12-25",
     "2026-12-24T23:00:00.000Z", "2026-12-25T23:00:00.000Z"},
    {"first_millisecond_of_the_next", kBerlin, Utc(2026, 12, 25, 23, 0), "2026-12-26",
     "2026-12-25T23:00:00.000Z", "2026-12-26T23:00:00.000Z"},
    {"half_hour_zone", "IST-5:30", Utc(2026, 12, 25, 20, 0), "2026-12-26",
     "2026-12-25T18:30:00.000Z", "2026-12-26T18:30:00.000Z"},
    {"west_of_utc_across_the_year", "EST5EDT,M3.2.0,M11.1.0", Utc(2027, 1, 1, 3, 0), "2026-12-31",
     "2026-12-31T05:00:00.000Z", "2027-01-01T05:00:00.000Z"},
    // Clocks go forward at 02:00: a day of 23 hours.
    {"spring_forward", kBerlin, Utc(2026, 3, 29, 12, 0), "2026-03-29", "2026-03-28T23:00:00.000Z",
     "2026-03-29T22:00:00.000Z"},
    // Clocks go back at 03:00: a day of 25 hours.
    {"fall_back", kBerlin, Utc(2026, 10, 25, 12, 0), "2026-10-25", "2026-10-24T22:00:00.000Z",
     "2026-10-25T23:00:00.000Z"},
    // Clocks go from 00:00 straight to 01:00: the day starts at 01:00.
    {"midnight_skipped", "<-04>4<-03>,M9.1.6/24,M4.1.6/24", Utc(2026, 9, 6, 12, 0), "2026-09-06",
     "2026-09-06T04:00:00.000Z", "2026-09-07T03:00:00.000Z"},
};

class LocalDayTest : public ::testing::TestWithParam<DayCase> {};

TEST_P(LocalDayTest, DayOfAnInstantInTheLocalZone)
{
    const DayCase& c = GetParam();
    const testing::ScopedTimeZone zone(c.zone);
    const LocalDay day = LocalDayOf(c.time);
    EXPECT_EQ(day.date, c.date);
    EXPECT_EQ(Rfc3339(day.start), c.start);
    EXPECT_EQ(Rfc3339(day.end), c.end);
    EXPECT_TRUE(day.Holds(c.time));
    EXPECT_FALSE(day.Holds(day.end));
    EXPECT_TRUE(day.Holds(day.end - 1));
    EXPECT_EQ(LocalDayOf(day.start), day);
    EXPECT_EQ(LocalDayOf(day.end - 1), day);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Zones, LocalDayTest, ::testing::ValuesIn(kDayCases), [](const auto& info) {
    return std::string(info.param.name);
});

}  // namespace
}  // namespace talvex::gateway
