// What the HTTP API reads of the running gateway. The server keeps no state
// of its own: every answer comes from these, so it shows what the portals and
// the store hold at that moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvex::gateway {

struct EventQuery {
    std::optional<std::string> portal;  // every portal when empty
    std::int64_t after = 0;             // a position in the store, 0 for its start
    std::size_t limit = 100;
};

struct ApiEvent {
    std::int64_t position = 0;  // the store's, increasing across portals
    std::string type;           // the CloudEvents type
    std::string json;           // the whole event, as the outputs send it
};

class ApiSources {
public:
    virtual ~ApiSources() = default;
    // Every configured portal's state, in configuration order.
    virtual nlohmann::json Portals() = 0;
    // One portal's state, or nothing for an unknown id.
    virtual std::optional<nlohmann::json> Portal(const std::string& id) = 0;
    // Stored events after `query.after`, oldest first.
    virtual std::vector<ApiEvent> Events(const EventQuery& query) = 0;
    // The newest position in the store, where a live stream starts.
    virtual std::int64_t LatestPosition() = 0;
    // The metrics registry in Prometheus text format.
    virtual std::string Metrics() = 0;
    // Whether the gateway does its job; `why` tells what is wrong when not.
    virtual bool Healthy(std::string& why) = 0;
};

}  // namespace talvex::gateway
