/*
 * Feeds hand-built CloudEvents into PeopleCounts and checks the buckets, the last event times and
 * the CSV that come out. CountPeriod comes first: it turns a day or month text and a UTC offset
 * into a range of UTC times and a set of empty buckets, and PeopleCounts is built from it. A day
 * gives hourly buckets and a month gives daily ones, both in local time. Events outside the range,
 * or that are not a person or an alarm, must leave the people counts at zero.
 */
#include "console/counts.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace talvex::gateway::console {
namespace {

// A tag event as the gateway stores it: the reply frame's head has the
// channel, the direction, the pass number, the item index and the count.
nlohmann::json Pass(const std::string& portal,
                    const std::string& time,
                    int direction,
                    int item = 0,
                    const std::string& kind = "tag",
                    bool redelivery = false)
{
    char raw[64];
    // Direction is byte 4 and item index byte 7, counted from 0. Pass("p1", time, 2) gives "0C 00
    // 00 01 02 07 00 00 02 00 AA BB", a person going out.
    std::snprintf(raw, sizeof raw, "0C 00 00 01 %02X 07 00 %02X 02 00 AA BB", direction, item);
    return {{"type", "io.talvex.portal." + kind + ".v1"},
            {"time", time},
            {"data",
             {{"portal", portal},
              {"received_at", time},
              {"raw", raw},
              {"redelivery_suspected", redelivery}}}};
}

// Has no redelivery_suspected field, and the alarm still counts, so a missing flag means not
// suspected.
nlohmann::json Alarm(const std::string& portal, const std::string& time)
{
    return {{"type", "io.talvex.portal.eas.v1"},
            {"time", time},
            {"data", {{"portal", portal}, {"received_at", time}, {"raw", "0E 00 00 02 07 00 01"}}}};
}

// The offset is in minutes, positive east of UTC. For invalid texts only the valid flag is
// compared, so the other expectations stay empty.
struct PeriodCase {
    const char* name;
    std::string text;
    int offset;
    bool valid;
    std::string from;
    std::string to;
    std::size_t buckets;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const PeriodCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(CountPeriodTest, ParsesDaysAndMonthsInLocalTime)
{
    const PeriodCase& c = GetParam();
    const auto period = CountPeriod::Parse(c.text, c.offset);
    // Stops here on a mismatch, so an empty optional is never dereferenced below.
    ASSERT_EQ(period.has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(period->From(), c.from);
        EXPECT_EQ(period->To(), c.to);
        EXPECT_EQ(period->EmptyBuckets().size(), c.buckets);
    }
}

// UTC start is local midnight minus the offset: 60 gives 23:00 the day before, -330 gives 05:30
// the same day. Month ends and leap days are covered because the end is the start of the next
// local day or month.
const PeriodCase kPeriodCases[] = {
    {"day_in_utc", "2026-12-25", 0, true, "2026-12-25T00:00:00Z", "2026-12-26T00:00:00Z", 24},
    {"day_east_of_utc", "2026-12-25", 60, true, "2026-12-24T23:00:00Z", "2026-12-25T23:00:00Z", 24},
    {"day_west_of_utc", "2026-12-25", -330, true, "2026-12-25T05:30:00Z", "2026-12-26T05:30:00Z",
     24},
    {"december_wraps_the_year", "2026-12", 0, true, "2026-12-01T00:00:00Z", "2027-01-01T00:00:00Z",
     31},
    {"february_of_a_leap_year", "2028-02", 0, true, "2028-02-01T00:00:00Z", "2028-03-01T00:00:00Z",
     29},
    {"february_29_of_a_leap_year", "2028-02-29", 0, true, "2028-02-29T00:00:00Z",
     "2028-03-01T00:00:00Z", 24},
    {"february_29_of_another_year", "2027-02-29", 0, false, "", "", 0},
    {"month_13", "2026-13", 0, false, "", "", 0},
    {"day_0", "2026-12-00", 0, false, "", "", 0},
    {"trailing_text", "2026-12-25x", 0, false, "", "", 0},
    {"week_number", "2026-W52", 0, false, "", "", 0},
    {"empty", "", 0, false, "", "", 0},
    {"offset_beyond_any_zone", "2026-12-25", 15 * 60, false, "", "", 0},
};
// GoogleTest takes these names as part of the test name, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Periods,
                         CountPeriodTest,
                         ::testing::ValuesIn(kPeriodCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PeopleCounts, CountsPeopleByHourAndDirectionPerPortalAndSite)
{
    PeopleCounts counts(*CountPeriod::Parse("2026-12-25", 0));
    counts.Add(Pass("p1", "2026-12-25T08:10:00.000Z", 1));
    counts.Add(Pass("p1", "2026-12-25T08:59:59.999Z", 2));
    counts.Add(Pass("p2", "2026-12-25T08:30:00.000Z", 1, 0, "channel"));
    counts.Add(Pass("p2", "2026-12-25T23:59:59.000Z", 2));
    counts.Add(Alarm("p2", "2026-12-25T23:00:00.000Z"));
    const nlohmann::json json = counts.ToJson();
    // One from p1 at 08:10 and one from p2 at 08:30; the site row is the sum over portals, and
    // channel events count like tag events.
    EXPECT_EQ(json["site"][8]["in"], 2);
    EXPECT_EQ(json["site"][8]["out"], 1);
    EXPECT_EQ(json["site"][23]["out"], 1);
    EXPECT_EQ(json["site"][23]["eas"], 1);
    EXPECT_EQ(json["portals"]["p1"][8]["in"], 1);
    EXPECT_EQ(json["portals"]["p2"][8]["in"], 1);
    EXPECT_EQ(json["site"][8]["label"], "08");
    EXPECT_EQ(json["last_events"]["p1"], "2026-12-25T08:59:59.999Z");
    // The alarm of 23:00 was added after this pass, so the latest time wins and not the latest
    // call.
    EXPECT_EQ(json["last_events"]["p2"], "2026-12-25T23:59:59.000Z");
}

TEST(PeopleCounts, ItemsOtherKindsRedeliveriesAndOtherDaysCountNothing)
{
    PeopleCounts counts(*CountPeriod::Parse("2026-12-25", 0));
    counts.Add(Pass("p1", "2026-12-25T08:00:00Z", 1, 1));               // an item, not a person
    counts.Add(Pass("p1", "2026-12-25T08:00:00Z", 1, 0, "tag", true));  // suspected redelivery
    counts.Add(Pass("p1", "2026-12-25T08:00:00Z", 3));                  // no direction
    counts.Add(Pass("p1", "2026-12-24T23:59:59Z", 1));                  // the day before
    counts.Add(Pass("p1", "2026-12-26T00:00:00Z", 1));                  // the day after
    counts.Add(Pass("p1", "2026-12-25 08:00:00", 1));                   // no UTC time
    // Neither this event nor the ones below carry a time, and some lack data or are no object at
    // all; Add must take them without throwing.
    counts.Add({{"type", "io.talvex.portal.link.v1"}, {"data", {{"portal", "p1"}}}});
    counts.Add({{"type", "io.talvex.portal.tag.v1"}, {"data", {{"raw", "0C 00"}}}});  // short frame
    counts.Add({{"type", "io.talvex.portal.tag.v1"}});
    counts.Add(nlohmann::json::array());
    const nlohmann::json json = counts.ToJson();
    for (const auto& bucket : json["site"]) {
        EXPECT_EQ(bucket["in"], 0);
        EXPECT_EQ(bucket["out"], 0);
    }
}

TEST(PeopleCounts, MonthCountsPerLocalDay)
{
    // Two hours east of UTC, December runs from 2026-11-30T22:00:00Z up to but not including
    // 2026-12-31T22:00:00Z.
    PeopleCounts counts(*CountPeriod::Parse("2026-12", 120));
    counts.Add(Pass("p1", "2026-11-30T22:30:00Z", 1));  // 1 December, 00:30 local
    counts.Add(Pass("p1", "2026-12-31T21:59:59Z", 2));  // 31 December, 23:59 local
    counts.Add(Pass("p1", "2026-12-31T22:00:00Z", 2));  // already January locally
    const nlohmann::json site = counts.ToJson()["site"];
    EXPECT_EQ(site[0]["label"], "2026-12-01");
    EXPECT_EQ(site[0]["in"], 1);
    // Stays at 1 because the event at exactly 22:00:00Z falls on the excluded end of the period.
    EXPECT_EQ(site[30]["out"], 1);
}

TEST(PeopleCounts, CsvHasOneRowPerBucketAndNeutralisesFormulas)
{
    PeopleCounts counts(*CountPeriod::Parse("2026-12-25", 0));
    // The portal name starts with an equals sign and holds a comma and quotes, so it needs both
    // formula and CSV escaping.
    counts.Add(Pass("=cmd|x,\"y\"", "2026-12-25T01:00:00Z", 1));
    const std::string csv = counts.ToCsv();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(csv.rfind("period,portal,in,out,eas\r\n", 0), 0U);
    EXPECT_NE(csv.find("01,site,1,0,0\r\n"), std::string::npos);
    // The apostrophe makes a spreadsheet take the cell as text. The comma and quotes then force
    // the field into quotes, with the inner ones doubled.
    EXPECT_NE(csv.find("01,\"'=cmd|x,\"\"y\"\"\",1,0,0\r\n"), std::string::npos);
    // The header, 24 hours for the site and 24 for the one portal; hours without events get a row
    // too.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 24 + 24);
}

}  // namespace
}  // namespace talvex::gateway::console
