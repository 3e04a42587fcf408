/*
 * Converts between six clock bytes, date text and the computer's time. Parsing and formatting
 * share one range check, so text that is accepted can be formatted again from its bytes. The local
 * clock goes straight to packing, while event timestamps take a separate path in UTC and never
 * become clock bytes.
 */
#include "ctl/clock_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "ctl/system.h"

namespace talvex::ctl {
namespace {

constexpr int kBaseYear = 2000;
constexpr int kLastYear = kBaseYear + 255;

bool Valid(int year, int month, int day, int hour, int minute, int second)
{
    // The calendar check knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does
    // not. A day or month of 0 fails too.
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    return year >= kBaseYear && year <= kLastYear && date.ok() && hour >= 0 && hour <= 23 &&
           minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

ClockBytes Pack(int year, int month, int day, int hour, int minute, int second)
{
    // The casts do not check anything, so the year must lie in 2000 to 2255: 2026 becomes 26 and
    // 2255 becomes 255.
    return {static_cast<std::uint8_t>(year - kBaseYear),
            static_cast<std::uint8_t>(month),
            static_cast<std::uint8_t>(day),
            static_cast<std::uint8_t>(hour),
            static_cast<std::uint8_t>(minute),
            static_cast<std::uint8_t>(second)};
}

}  // namespace

ClockBytes LocalClockNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    LocalTime(now, fields);
    // tm counts years from 1900 and months from 0, so March 2026 arrives as 126 and 2.
    return Pack(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                fields.tm_min, fields.tm_sec);
}

std::optional<ClockBytes> ParseClock(const std::string& text)
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    char separator = 0;
    int consumed = 0;
    // %n does not add to the seven conversions; it records where scanning stopped, so trailing
    // text is refused. The widths are upper limits, so "2026-3-4T9:5:0" is accepted as well.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator,
                    &hour, &minute, &second, &consumed) != 7 ||
        static_cast<std::size_t>(consumed) != text.size() ||
        (separator != ' ' && separator != 'T') || !Valid(year, month, day, hour, minute, second)) {
        return std::nullopt;
    }
    return Pack(year, month, day, hour, minute, second);
}

std::optional<std::string> FormatClock(const ClockBytes& bytes)
{
    const int year = kBaseYear + bytes[0];
    if (!Valid(year, bytes[1], bytes[2], bytes[3], bytes[4], bytes[5])) {
        return std::nullopt;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return text;
}

std::string TimestampNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Seconds and milliseconds come from the same reading of the clock, so they cannot straddle a
    // second. A count of 1700000000123 leaves 123.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm fields{};
    UtcTime(seconds, fields);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
    return text;
}

}  // namespace talvex::ctl
