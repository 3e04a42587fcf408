/*
 * Keeps running counts per period and portal in a list ordered by last use, and brings one up to
 * date on each request before merging it into the caller's counts. The store position saved in the
 * tally makes the next request read only newer events.
 */
#include "console/count_tallies.h"

namespace talvex::gateway::console {
namespace {

constexpr std::size_t kEventsPerPage = 1000;
// Bounds one request's reading; the next request goes on from there.
constexpr std::size_t kMaxEventsPerRequest = 200'000;

}  // namespace

CountTallies::CountTallies(std::size_t capacity) : capacity_(capacity) {}

void CountTallies::AddTo(PeopleCounts& counts,
                         const std::string& periodKey,
                         const CountPeriod& period,
                         const std::string& portal,
                         ConsoleBackend& backend)
{
    const std::string key = periodKey + "\n" + portal;
    // Held through the backend reads too, so two requests cannot read on from the same position
    // and count the same events twice.
    const std::lock_guard lock(mutex_);
    auto found = tallies_.begin();
    while (found != tallies_.end() && found->key != key) {
        ++found;
    }
    if (found == tallies_.end()) {
        if (tallies_.size() >= capacity_) {
            tallies_.pop_back();
        }
        tallies_.push_front(Tally{key, PeopleCounts(period), 0});
    } else {
        tallies_.splice(tallies_.begin(), tallies_, found);
    }
    Tally& tally = tallies_.front();
    EventSearch search;
    search.portal = portal;
    search.from = period.From();
    search.to = period.To();
    search.limit = kEventsPerPage;
    search.after = tally.next;
    for (std::size_t read = 0; read < kMaxEventsPerRequest;) {
        const EventPage page = backend.Events(search);
        for (const auto& event : page.events) {
            tally.counts.Add(event);
        }
        read += page.events.size();
        // Never moves back, which would count events again.
        tally.next = std::max(tally.next, page.next);
        // A page that does not advance the position also ends the loop, which could otherwise
        // repeat it.
        if (!page.more || page.next <= search.after) {
            break;
        }
        search.after = page.next;
    }
    counts.Merge(tally.counts);
}

}  // namespace talvex::gateway::console
