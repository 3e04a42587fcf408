/*
 * Maps monotonic time points to wall-clock text with microseconds, in local time or UTC, through
 * one shared routine.
 */
#include "spy/time_base.h"

#include <cstdio>
#include <ctime>

namespace talvex::spy {

std::string TimeBase::LocalText(Clock::time_point time) const
{
    return Text(time, false);
}

std::string TimeBase::UtcText(Clock::time_point time) const
{
    return Text(time, true);
}

std::string TimeBase::Text(Clock::time_point time, bool utc) const
{
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    // Only the distance from start_ is added to wallStart_, so setting the system clock during a
    // run does not shift later times.
    const auto wall =
        wallStart_ + duration_cast<std::chrono::system_clock::duration>(time - start_);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wall);
    const long micros =
        static_cast<long>(duration_cast<microseconds>(wall.time_since_epoch()).count() % 1000000);
    std::tm fields{};
    if (utc) {
        gmtime_r(&seconds, &fields);
    } else {
        localtime_r(&seconds, &fields);
    }
    char text[48];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
    // strftime returns the length without the terminator, so the fraction starts on top of it;
    // 1,500,000 us since the epoch gives ".500000".
    std::snprintf(text + length, sizeof text - length, ".%06ld%s", micros < 0 ? 0 : micros,
                  utc ? "Z" : "");
    return text;
}

}  // namespace talvex::spy
