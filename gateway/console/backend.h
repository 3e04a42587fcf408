// What the console reads and does through the rest of the gateway. The
// gateway implements it over its portal registry, store, live stream and
// command catalogue; the console's tests implement it over fixtures.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace talvex::gateway::console {

struct EventSearch {
    std::optional<std::string> portal;
    std::optional<std::string> kind;  // tag, channel, eas, link, alarm
    std::optional<std::string> from;  // RFC 3339 UTC, inclusive
    std::optional<std::string> to;    // RFC 3339 UTC, exclusive
    std::int64_t after = 0;           // a position in the store, 0 for its start
    std::size_t limit = 100;
};

struct EventPage {
    nlohmann::json events = nlohmann::json::array();  // CloudEvents, oldest first
    // Where the next page starts; the search is over when `more` is false.
    std::int64_t next = 0;
    bool more = false;
};

struct CommandOutcome {
    int httpStatus = 200;
    nlohmann::json body;  // the command's result, or {"error": ...} when refused
};

// Live events from the moment it was made, in the order they were stored.
class LiveFeed {
public:
    virtual ~LiveFeed() = default;
    // The next event, or nothing when none came within wait.
    virtual std::optional<nlohmann::json> Next(std::chrono::milliseconds wait) = 0;
    // True once no event will ever come, as the gateway stops.
    virtual bool Closed() = 0;
};

class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;
    // The portals as GET /api/v1/portals shows them: an array of objects.
    virtual nlohmann::json Portals() = 0;
    // Every command a portal takes: [{"name", "changes_portal": bool}].
    virtual nlohmann::json Catalogue() = 0;
    // Stored events that match, at most `limit` of them.
    virtual EventPage Events(const EventSearch& search) = 0;
    // `mayChange` false lets through only the commands that change nothing.
    virtual CommandOutcome Command(const std::string& portal,
                                   const std::string& name,
                                   const nlohmann::json& body,
                                   bool mayChange) = 0;
    virtual std::unique_ptr<LiveFeed> Follow() = 0;
};

}  // namespace talvex::gateway::console
