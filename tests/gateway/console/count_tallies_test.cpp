/*
 * Runs CountTallies against an in-memory backend that writes down the position each Events call
 * starts from. The tests can therefore check which reads were made as well as the totals they
 * gave. Each page's next position becomes the after of the following read, and a later request
 * under the same key and portal goes on from where the earlier one stopped. Events are only
 * appended, so a position stays valid for the life of the store.
 */
#include "console/count_tallies.h"

#include <gtest/gtest.h>

namespace talvex::gateway::console {
namespace {

// A store of tag events, every one a person walking in at 10:00 UTC.
class GrowingStore : public ConsoleBackend {
public:
    void Add(const std::string& portal, int count)
    {
        for (int i = 0; i < count; ++i) {
            events.push_back({{"type", "io.talvex.portal.tag.v1"},
                              {"data",
                               {{"portal", portal},
                                {"received_at", "2026-12-25T10:00:00.000Z"},
                                {"raw", "0C 00 00 01 01 07 00 00 02 00 AA BB"}}}});
        }
    }
    nlohmann::json Portals() override { return nlohmann::json::array(); }
    nlohmann::json Catalogue() override { return nlohmann::json::array(); }
    EventPage Events(const EventSearch& search) override
    {
        afters.push_back(search.after);
        EventPage page;
        // With nothing new to read, the position stays where the caller left it.
        page.next = search.after;
        for (std::size_t i = static_cast<std::size_t>(search.after); i < events.size(); ++i) {
            // The position moves past other portals' events too, so a later read does not go over
            // them again.
            page.next = static_cast<std::int64_t>(i) + 1;
            if (events[i]["data"]["portal"] == *search.portal) {
                page.events.push_back(events[i]);
                if (page.events.size() == search.limit) {
                    // A page filled by the very last stored event reports no more, which spares
                    // the caller an empty read.
                    page.more = page.next < static_cast<std::int64_t>(events.size());
                    break;
                }
            }
        }
        return page;
    }
    CommandOutcome Command(const std::string&,
                           const std::string&,
                           const nlohmann::json&,
                           bool) override
    {
        return {};
    }
    std::unique_ptr<LiveFeed> Follow() override { return nullptr; }

    std::vector<nlohmann::json> events;
    std::vector<std::int64_t> afters;
};

// All events arrive at 10:00 UTC and the periods have offset 0, so hour bucket 10 holds every
// person.
std::uint64_t In(const PeopleCounts& counts)
{
    return counts.ToJson()["site"][10]["in"].get<std::uint64_t>();
}

TEST(CountTallies, ReadEachStoredEventOnceAcrossRequests)
{
    const CountPeriod day = *CountPeriod::Parse("2026-12-25", 0);
    GrowingStore store;
    CountTallies tallies(8);
    store.Add("p1", 1500);
    store.Add("p2", 3);

    PeopleCounts first(day);
    tallies.AddTo(first, "2026-12-25 0", day, "p1", store);
    EXPECT_EQ(In(first), 1500U);
    // The first page fills up at 1000 events; the second takes the other 500 and runs on over the
    // three of p2, ending at 1503.
    EXPECT_EQ(store.afters, (std::vector<std::int64_t>{0, 1000}));

    store.Add("p1", 2);
    store.afters.clear();
    PeopleCounts second(day);
    tallies.AddTo(second, "2026-12-25 0", day, "p1", store);
    tallies.AddTo(second, "2026-12-25 0", day, "p2", store);
    // 1500 remembered and 2 new for p1, plus 3 for p2.
    EXPECT_EQ(In(second), 1505U);
    // p1 goes on after all it read before; p2 starts at the beginning.
    EXPECT_EQ(store.afters, (std::vector<std::int64_t>{1503, 0}));
}

TEST(CountTallies, ForgetTheLeastRecentlyUsedWhenFull)
{
    const CountPeriod day = *CountPeriod::Parse("2026-12-25", 0);
    GrowingStore store;
    store.Add("p1", 1);
    // With room for one tally, key "b" pushes out "a", though day and portal are the same.
    CountTallies tallies(1);
    PeopleCounts counts(day);
    tallies.AddTo(counts, "a", day, "p1", store);
    tallies.AddTo(counts, "b", day, "p1", store);
    store.afters.clear();
    tallies.AddTo(counts, "a", day, "p1", store);
    EXPECT_EQ(store.afters, (std::vector<std::int64_t>{0}));  // read again from the start
    // Each of the three calls adds the same single event to these counts, whether it was
    // remembered or read again.
    EXPECT_EQ(In(counts), 3U);
}

}  // namespace
}  // namespace talvex::gateway::console
