// Each portal's people in and out over the gateway's local day, from what
// the store holds: at the start it reads the day's events back, so a
// restart keeps the day's count, and then each event as it is committed.
// Counting what is committed rather than what an output delivered keeps the
// count true while a broker or receiver is away.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "counts/local_day.h"
#include "store/store.h"

namespace talvex::gateway {

struct PortalCount {
    std::uint64_t in = 0;
    std::uint64_t out = 0;

    bool operator==(const PortalCount&) const = default;
};

class TodayCounts {
public:
    using Clock = std::function<UnixMillis()>;

    // Counts the day that `clock` says it is, from the store's events of it.
    TodayCounts(Store& store, Clock clock);

    // Counts up to `limit` more of the store's events; true once it has
    // read everything the store holds. An event of a later day than the one
    // counted turns the day first, when the clock agrees.
    bool Read(std::size_t limit);

    // Moves to the clock's day when that is another: a later day starts
    // from zero; an earlier one (the clock set back) is counted again from
    // the store by the next reads. True when the day changed.
    bool Turn();

    const LocalDay& Day() const { return day_; }
    PortalCount Of(const std::string& portal) const;

    struct Changes {
        bool everyPortal = false;  // the day turned: every count is new
        std::set<std::string> portals;
    };
    // What changed since the last call.
    Changes TakeChanges();

private:
    void StartDay(const LocalDay& day);

    Store& store_;
    Clock clock_;
    LocalDay day_;
    std::int64_t position_ = 0;  // read up to here
    std::map<std::string, PortalCount> counts_;
    Changes changes_;
};

}  // namespace talvex::gateway
