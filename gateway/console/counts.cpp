/*
 * Sorts stored events into the hours of a day or the days of a month and writes the totals as JSON
 * or CSV. CountPeriod::Parse fixes the bounds and labels; PeopleCounts takes its empty buckets
 * from that period, finds the bucket of each added event by its receive time, and lets CountOf
 * decide which counter grows. Bucket vectors are matched by position alone, so counts can be
 * merged only when they were built for the same period. Times are computed in UTC, the viewer's
 * offset being applied once, when the period is parsed.
 */
#include "console/counts.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "counts/count_rule.h"

namespace talvex::gateway::console {
namespace {

// GCC 12 at -O3 warns falsely about string concatenation here, so the
// labels are printed whole.
std::string HourLabel(int hour)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", hour);
    return text;
}

std::string DayLabel(int year, int month, int day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::string Rfc3339(std::time_t utc)
{
    std::tm parts{};
    gmtime_r(&utc, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// timegm carries days past the month's end into the next month, so February 30 of 2026 becomes
// March 2. CountPeriod::Parse relies on this to detect such dates.
std::time_t UtcOf(int year, int month, int day)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    return timegm(&parts);
}

nlohmann::json BucketsJson(const std::vector<CountBucket>& buckets)
{
    nlohmann::json list = nlohmann::json::array();
    for (const CountBucket& bucket : buckets) {
        list.push_back(
            {{"label", bucket.label}, {"in", bucket.in}, {"out", bucket.out}, {"eas", bucket.eas}});
    }
    return list;
}

// The text of a member, or "" when it is missing or not text.
std::string Text(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Quoted when it must be, and never read as a formula by a spreadsheet.
std::string CsvField(const std::string& text)
{
    // A leading apostrophe makes a spreadsheet take the field as text. The apostrophe is also
    // among the characters that force quoting, so =A1 comes out as "'=A1" with the double quotes
    // included.
    const bool formula =
        !text.empty() && std::string_view("=+-@").find(text[0]) != std::string_view::npos;
    std::string field(formula ? 1 : 0, '\'');
    field += text;
    if (field.find_first_of(",\"\r\n'") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

}  // namespace

std::optional<std::time_t> ParseUtcTime(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char t = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &year, &month, &day, &t, &hour,
                    &minute, &second) != 7 ||
        t != 'T' || text.empty() || text.back() != 'Z') {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return timegm(&parts);
}

std::optional<CountPeriod> CountPeriod::Parse(const std::string& text, int offsetMinutes)
{
    if (offsetMinutes < -14 * 60 || offsetMinutes > 14 * 60) {
        return std::nullopt;
    }
    int year = 0, month = 0, day = 0;
    char rest = 0;
    CountPeriod period;
    period.offsetSeconds_ = offsetMinutes * 60;
    // The extra %c must find nothing: with the length fixed, a short field followed by another
    // character, such as "2026-1-25x", converts four items instead of three and is refused.
    if (text.size() == 10 &&
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) == 3) {
        period.byDay_ = false;
    } else if (text.size() == 7 &&
               std::sscanf(text.c_str(), "%4d-%2d%c", &year, &month, &rest) == 2) {
        period.byDay_ = true;
        day = 1;
    } else {
        return std::nullopt;
    }
    if (year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    const std::time_t localStart = UtcOf(year, month, day);
    std::tm check{};
    gmtime_r(&localStart, &check);
    // UtcOf has moved an impossible day into the next month, so the day of the month no longer
    // agrees: for 2026-02-30 it is 2, not 30.
    if (check.tm_mday != day) {
        return std::nullopt;  // a day the month does not have
    }
    std::time_t localEnd = 0;
    if (period.byDay_) {
        // December ends at January 1 of the next year. The day count follows from the two bounds,
        // so February 2026 gives 2419200 / 86400 = 28 labels.
        localEnd = month == 12 ? UtcOf(year + 1, 1, 1) : UtcOf(year, month + 1, 1);
        const int days = static_cast<int>((localEnd - localStart) / 86400);
        for (int d = 1; d <= days; ++d) {
            period.labels_.push_back(DayLabel(year, month, d));
        }
    } else {
        localEnd = localStart + 86400;
        for (int h = 0; h < 24; ++h) {
            period.labels_.push_back(HourLabel(h));
        }
    }
    // Local midnight less the offset is the UTC start: 2026-12-25 at 120 minutes east begins at
    // 2026-12-24T22:00:00Z. The one offset holds for the whole period, so all its buckets are
    // equally wide.
    period.start_ = localStart - period.offsetSeconds_;
    period.end_ = localEnd - period.offsetSeconds_;
    return period;
}

std::string CountPeriod::From() const
{
    return Rfc3339(start_);
}

std::string CountPeriod::To() const
{
    return Rfc3339(end_);
}

std::vector<CountBucket> CountPeriod::EmptyBuckets() const
{
    std::vector<CountBucket> buckets;
    for (const std::string& label : labels_) {
        buckets.push_back(CountBucket{label, 0, 0, 0});
    }
    return buckets;
}

// The end is exclusive, so an instant on the boundary belongs to the next period and the index
// stays below the number of labels. For a day starting at 22:00:00Z, 02:43:15Z is 16995 seconds
// in, and 16995 / 3600 gives bucket 4, the viewer's hour "04".
std::optional<std::size_t> CountPeriod::BucketOf(std::time_t utc) const
{
    if (utc < start_ || utc >= end_) {
        return std::nullopt;
    }
    const std::time_t width = byDay_ ? 86400 : 3600;
    return static_cast<std::size_t>((utc - start_) / width);
}

// site_ is built from the member period_, not from the parameter, which has been moved from by
// then; this needs period_ to stay declared before site_.
PeopleCounts::PeopleCounts(CountPeriod period)
    : period_(std::move(period)), site_(period_.EmptyBuckets())
{
}

void PeopleCounts::Add(const nlohmann::json& event)
{
    if (!event.is_object()) {
        return;
    }
    const auto found = event.find("data");
    if (found == event.end() || !found->is_object()) {
        return;
    }
    const nlohmann::json& data = *found;
    // The receive time in the data takes precedence; the event's own time is used only when that
    // is missing or not text.
    const std::string received =
        Text(data, "received_at").empty() ? Text(event, "time") : Text(data, "received_at");
    const auto when = ParseUtcTime(received);
    const auto bucket = when ? period_.BucketOf(*when) : std::nullopt;
    if (!bucket) {
        return;
    }
    const std::string portal = Text(data, "portal");
    std::string& last = lastEvents_[portal];
    last = std::max(last, received);  // RFC 3339 UTC texts sort as their times

    // Points at the counter to raise, so that one decision serves both the site's bucket and the
    // portal's.
    std::uint64_t CountBucket::*field = nullptr;
    switch (CountOf(event)) {
        case Counted::kPersonIn:
            field = &CountBucket::in;
            break;
        case Counted::kPersonOut:
            field = &CountBucket::out;
            break;
        case Counted::kEasAlarm:
            field = &CountBucket::eas;
            break;
        case Counted::kNothing:
            return;
    }
    // Reached only by events that count, so a portal with none has a last event time but no
    // buckets, and thus no rows in the CSV.
    auto buckets = portals_.try_emplace(portal, period_.EmptyBuckets()).first;
    site_[*bucket].*field += 1;
    buckets->second[*bucket].*field += 1;
}

// The other's site totals already include its portals, so they are added once to the site and the
// portal buckets only to their portals. Merging the same counts twice would double them.
void PeopleCounts::Merge(const PeopleCounts& other)
{
    const auto add = [](std::vector<CountBucket>& into, const std::vector<CountBucket>& from) {
        for (std::size_t i = 0; i < into.size() && i < from.size(); ++i) {
            into[i].in += from[i].in;
            into[i].out += from[i].out;
            into[i].eas += from[i].eas;
        }
    };
    add(site_, other.site_);
    for (const auto& [portal, buckets] : other.portals_) {
        add(portals_.try_emplace(portal, period_.EmptyBuckets()).first->second, buckets);
    }
    for (const auto& [portal, last] : other.lastEvents_) {
        std::string& mine = lastEvents_[portal];
        mine = std::max(mine, last);
    }
}

nlohmann::json PeopleCounts::ToJson() const
{
    nlohmann::json portals = nlohmann::json::object();
    for (const auto& [id, buckets] : portals_) {
        portals[id] = BucketsJson(buckets);
    }
    return {{"from", period_.From()},
            {"to", period_.To()},
            {"site", BucketsJson(site_)},
            {"portals", portals},
            {"last_events", lastEvents_}};
}

// The site's rows come first and are written even when all are zero. Labels need no CsvField,
// since they hold only digits and hyphens, while portal ids come from the events and may hold
// other characters.
std::string PeopleCounts::ToCsv() const
{
    std::ostringstream csv;
    csv << "period,portal,in,out,eas\r\n";
    const auto rows = [&](const std::string& portal, const std::vector<CountBucket>& buckets) {
        for (const CountBucket& bucket : buckets) {
            csv << bucket.label << ',' << CsvField(portal) << ',' << bucket.in << ',' << bucket.out
                << ',' << bucket.eas << "\r\n";
        }
    };
    rows("site", site_);
    for (const auto& [id, buckets] : portals_) {
        rows(id, buckets);
    }
    return csv.str();
}

}  // namespace talvex::gateway::console
