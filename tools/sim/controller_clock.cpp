/*
 * Keeps a simulated clock as the time it was set to, paired with the steady-clock instant of
 * setting. A reading adds the time elapsed since then, so later changes to the machine's wall
 * clock have no effect. Setting validates first and replaces both values together.
 */
#include "sim/controller_clock.h"

#include <ctime>

namespace talvex::sim {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr int kBaseYear = 2000;

// The wall-clock fields carried as if they were UTC: the controller knows no
// time zones, only the fields it shows.
std::chrono::sys_seconds LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    localtime_r(&now, &fields);
    // std::tm counts years from 1900 and months from 0, while the calendar types take the plain
    // numbers.
    const std::chrono::year_month_day date{std::chrono::year{fields.tm_year + 1900},
                                           std::chrono::month{unsigned(fields.tm_mon + 1)},
                                           std::chrono::day{unsigned(fields.tm_mday)}};
    return std::chrono::sys_days{date} + hours{fields.tm_hour} + minutes{fields.tm_min} +
           seconds{fields.tm_sec};
}

}  // namespace

ControllerClock::ControllerClock(Clock::time_point now) : setTo_(LocalNow()), setAt_(now) {}

ClockBytes ControllerClock::Read(Clock::time_point now) const
{
    // Part seconds are dropped: set to 23:59:58 and read 2.7 s later, the clock shows 00:00:00 of
    // the next day.
    const auto current = setTo_ + std::chrono::floor<seconds>(now - setAt_);
    const auto day = std::chrono::floor<days>(current);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{current - day};
    return {static_cast<std::uint8_t>(int(date.year()) - kBaseYear),
            static_cast<std::uint8_t>(unsigned(date.month())),
            static_cast<std::uint8_t>(unsigned(date.day())),
            static_cast<std::uint8_t>(time.hours().count()),
            static_cast<std::uint8_t>(time.minutes().count()),
            static_cast<std::uint8_t>(time.seconds().count())};
}

bool ControllerClock::Set(const ClockBytes& bytes, Clock::time_point now)
{
    const std::chrono::year_month_day date{std::chrono::year{kBaseYear + bytes[0]},
                                           std::chrono::month{bytes[1]},
                                           std::chrono::day{bytes[2]}};
    // ok() knows month lengths and leap years, so 29 February passes for year byte 24 and fails
    // for 23. A leap second of 60 is refused.
    if (!date.ok() || bytes[3] > 23 || bytes[4] > 59 || bytes[5] > 59) {
        return false;
    }
    setTo_ = std::chrono::sys_days{date} + hours{bytes[3]} + minutes{bytes[4]} + seconds{bytes[5]};
    setAt_ = now;
    return true;
}

}  // namespace talvex::sim
