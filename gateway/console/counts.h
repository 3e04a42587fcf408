// People passing a portal, counted from its stored tag and channel events,
// and its EAS alarms: per hour of a day or per day of a month, per portal
// and for the whole site.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvex::gateway::console {

struct CountBucket {
    std::string label;  // "14" for an hour, "2026-12-25" for a day
    std::uint64_t in = 0;
    std::uint64_t out = 0;
    std::uint64_t eas = 0;  // EAS alarms
};

// A day "YYYY-MM-DD" in 24 hours, or a month "YYYY-MM" in its days, in the
// viewer's local time given as its offset east of UTC in minutes.
class CountPeriod {
public:
    static std::optional<CountPeriod> Parse(const std::string& text, int offsetMinutes);

    // The period's bounds in UTC, RFC 3339, for the store query.
    std::string From() const;
    std::string To() const;
    std::vector<CountBucket> EmptyBuckets() const;
    // The bucket an instant falls into, or nothing outside the period.
    std::optional<std::size_t> BucketOf(std::time_t utc) const;

private:
    bool byDay_ = false;     // a month's days rather than a day's hours
    std::time_t start_ = 0;  // UTC
    std::time_t end_ = 0;
    int offsetSeconds_ = 0;
    std::vector<std::string> labels_;
};

class PeopleCounts {
public:
    explicit PeopleCounts(CountPeriod period);

    // Counts what the event adds by the gateway's counting rule (a person
    // in or out, an EAS alarm, or nothing). Every event of the period moves
    // its portal's last event time.
    void Add(const nlohmann::json& event);
    // Adds another count of the same period, a portal's to the site's.
    void Merge(const PeopleCounts& other);
    nlohmann::json ToJson() const;
    std::string ToCsv() const;

private:
    CountPeriod period_;
    std::vector<CountBucket> site_;
    std::map<std::string, std::vector<CountBucket>> portals_;
    std::map<std::string, std::string> lastEvents_;  // the latest receive time seen per portal
};

// "2026-12-25T02:43:15.095Z" as seconds since the epoch.
std::optional<std::time_t> ParseUtcTime(const std::string& text);

}  // namespace talvex::gateway::console
