// People counts kept between requests. The store grows only at its end, so
// a portal's counts over a period are brought up to date by reading just
// what was stored since the last request: the fleet page asks every few
// seconds, and reads a store's week of events once.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "console/backend.h"
#include "console/counts.h"

namespace talvex::gateway::console {

class CountTallies {
public:
    explicit CountTallies(std::size_t capacity);

    // Adds the portal's counts over the period (named by `periodKey`, its
    // text and offset) to `counts`.
    void AddTo(PeopleCounts& counts,
               const std::string& periodKey,
               const CountPeriod& period,
               const std::string& portal,
               ConsoleBackend& backend);

private:
    struct Tally {
        std::string key;
        PeopleCounts counts;
        std::int64_t next = 0;  // the store position read up to
    };

    std::size_t capacity_;
    std::mutex mutex_;
    std::list<Tally> tallies_;  // the most recently used first
};

}  // namespace talvex::gateway::console
