// Turns the spy's monotonic times into wall-clock text. A live run
// takes the moment it starts; a replay takes the start written in its log.
#pragma once

#include <chrono>
#include <string>

#include "spy/direction.h"

namespace talvex::spy {

class TimeBase {
public:
    TimeBase(Clock::time_point start, std::chrono::system_clock::time_point wallStart)
        : start_(start), wallStart_(wallStart)
    {
    }

    static TimeBase Now() { return {Clock::now(), std::chrono::system_clock::now()}; }

    Clock::time_point Start() const { return start_; }
    std::chrono::system_clock::time_point WallStart() const { return wallStart_; }

    // Local time for people: "2026-03-14T09:26:53.123456".
    std::string LocalText(Clock::time_point time) const;
    // UTC for scripts: "2026-03-14T08:26:53.123456Z".
    std::string UtcText(Clock::time_point time) const;

private:
    std::string Text(Clock::time_point time, bool utc) const;

    Clock::time_point start_;
    std::chrono::system_clock::time_point wallStart_;
};

}  // namespace talvex::spy
