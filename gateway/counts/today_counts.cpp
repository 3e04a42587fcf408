/*
 * Counts the people in and out of each portal for one local day by reading the store forward from
 * a remembered position. Construction only sets that position; the counts come from later calls to
 * Read. Turn changes the day and TakeChanges reports what moved since it was last asked. There is
 * no locking here, so calls must not overlap.
 */
#include "counts/today_counts.h"

#include <algorithm>

#include "counts/count_rule.h"

namespace talvex::gateway {

TodayCounts::TodayCounts(Store& store, Clock clock) : store_(store), clock_(std::move(clock))
{
    const LocalDay day = LocalDayOf(clock_());
    StartDay(day);
    position_ = store_.PositionBeforeReceived(day.start);
}

void TodayCounts::StartDay(const LocalDay& day)
{
    day_ = day;
    counts_.clear();
    changes_.everyPortal = true;
    changes_.portals.clear();
}

bool TodayCounts::Read(std::size_t limit)
{
    const std::vector<StoredEvent> events = store_.EventsAfter(position_, std::nullopt, limit);
    for (const StoredEvent& stored : events) {
        const Event& event = stored.event;
        if (event.receivedAt >= day_.end) {
            const UnixMillis countedFrom = day_.start;
            if (Turn() && day_.start < countedFrom) {
                // Turn has set position_ back, and going on with this batch would move it forward
                // again past events still to be counted.
                return false;  // the clock went back meanwhile: that day is read again
            }
        }
        position_ = stored.position;
        if (!day_.Holds(event.receivedAt)) {
            continue;
        }
        const Counted counted = CountOf(event.kind, event.raw, event.redeliverySuspected);
        if (counted != Counted::kPersonIn && counted != Counted::kPersonOut) {
            continue;
        }
        PortalCount& count = counts_[event.portal];
        ++(counted == Counted::kPersonIn ? count.in : count.out);
        changes_.portals.insert(event.portal);
    }
    // A full batch gives false even if it happened to be the last, so the caller reads once more.
    return events.size() < limit;
}

bool TodayCounts::Turn()
{
    const UnixMillis now = clock_();
    if (day_.Holds(now)) {
        return false;
    }
    const bool earlier = now < day_.start;
    StartDay(LocalDayOf(now));
    if (earlier) {
        // The smaller position is kept, so going back a day never skips events that were still
        // unread.
        position_ = std::min(position_, store_.PositionBeforeReceived(day_.start));
    }
    return true;
}

PortalCount TodayCounts::Of(const std::string& portal) const
{
    const auto found = counts_.find(portal);
    return found == counts_.end() ? PortalCount{} : found->second;
}

TodayCounts::Changes TodayCounts::TakeChanges()
{
    Changes taken = std::move(changes_);
    // Moving leaves the flag as it was and the set unspecified, so both are reset here.
    changes_ = Changes{};
    return taken;
}

}  // namespace talvex::gateway
