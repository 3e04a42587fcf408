// A calendar day in the gateway's local time zone (the TZ of its process),
// as its bounds in UTC. Across a daylight-saving change a day lasts 23 or
// 25 hours.
#pragma once

#include <string>

#include "events/event.h"

namespace talvex::gateway {

struct LocalDay {
    std::string date;      // "2026-12-25"
    UnixMillis start = 0;  // its first instant
    UnixMillis end = 0;    // the next day's first instant

    bool Holds(UnixMillis time) const { return time >= start && time < end; }
    bool operator==(const LocalDay&) const = default;
};

// The local day that `time` falls in.
LocalDay LocalDayOf(UnixMillis time);

}  // namespace talvex::gateway
