#include "counts/local_day.h"

#include <ctime>

namespace talvex::gateway {
namespace {

// The first instant of the local date `dayOffset` days after `date`'s;
// mktime carries a day past the month's end into the next month.
std::time_t LocalMidnight(const std::tm& date, int dayOffset)
{
    std::tm midnight{};
    midnight.tm_year = date.tm_year;
    midnight.tm_mon = date.tm_mon;
    midnight.tm_mday = date.tm_mday + dayOffset;
    midnight.tm_isdst = -1;
    return std::mktime(&midnight);
}

}  // namespace

LocalDay LocalDayOf(UnixMillis time)
{
    const std::time_t seconds = static_cast<std::time_t>(time / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    // Where a clock change skips midnight, mktime gives the first instant
    // that the date has.
    return {date, static_cast<UnixMillis>(LocalMidnight(local, 0)) * 1000,
            static_cast<UnixMillis>(LocalMidnight(local, 1)) * 1000};
}

}  // namespace talvex::gateway
