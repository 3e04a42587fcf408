/*
 * Parses a UTC time of fixed layout, with an optional fraction and a closing Z, into a system
 * clock time point, or gives nullopt.
 */
#include "commands/utc_time.h"

#include <cstdio>
#include <ctime>

namespace talvex::gateway {

std::optional<std::chrono::system_clock::time_point> ParseUtcTime(const std::string& text)
{
    std::tm fields{};
    int consumed = 0;
    // The count of 19 characters forces full-width fields: 2026-1-5T10:15:02 fills all six but
    // stops at 17.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &fields.tm_year, &fields.tm_mon,
                    &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec,
                    &consumed) != 6 ||
        consumed != 19) {
        return std::nullopt;
    }
    std::size_t at = 19;
    std::chrono::nanoseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        long long scale = 100000000;
        ++at;
        const std::size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 9) {
            // Each digit is worth a tenth of the one before: .25 adds 200000000 and 50000000 ns,
            // 250 ms. A tenth digit is left unread and fails the Z check below.
            fraction += std::chrono::nanoseconds((text[at] - '0') * scale);
            scale /= 10;
            ++at;
        }
        if (at == first) {
            return std::nullopt;
        }
    }
    if (at + 1 != text.size() || text[at] != 'Z' || fields.tm_mon < 1 || fields.tm_mon > 12 ||
        fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 23 || fields.tm_min > 59 ||
        fields.tm_sec > 60) {
        return std::nullopt;
    }
    // The tm structure counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    const std::time_t seconds = timegm(&fields);
    return std::chrono::system_clock::from_time_t(seconds) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(fraction);
}

}  // namespace talvex::gateway
