/*
 * Answers the API's questions from the portal registry, the store and the metrics registry.
 * Nothing is cached: each call reads its source again and converts the result to JSON or text. The
 * three sources are held by reference and must outlive this object.
 */
#include "http/gateway_sources.h"

#include "forward/forwarder.h"
#include "http/portal_json.h"

namespace talvex::gateway {

GatewaySources::GatewaySources(PortalRegistry& portals,
                               Store& store,
                               MetricsRegistry& metrics,
                               EventOrigin origin)
    : portals_(portals), store_(store), metrics_(metrics), origin_(std::move(origin))
{
}

nlohmann::json GatewaySources::Portals()
{
    // Made an array explicitly, so that no portals gives [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const PortalState& state : portals_.Snapshot()) {
        list.push_back(PortalJson(state));
    }
    return list;
}

std::optional<nlohmann::json> GatewaySources::Portal(const std::string& id)
{
    const std::optional<PortalState> state = portals_.Find(id);
    return state ? std::optional(PortalJson(*state)) : std::nullopt;
}

std::vector<ApiEvent> GatewaySources::Events(const EventQuery& query)
{
    // Read once, so all events of one answer are judged against the same moment.
    const UnixMillis now = NowMillis();
    std::vector<ApiEvent> events;
    for (const StoredEvent& stored : store_.EventsAfter(query.after, query.portal, query.limit)) {
        // Historical by the same rule as the outputs': older than the live window.
        const bool historical = now - stored.event.receivedAt > Forwarder::kLiveWindow.count();
        // The event is built anew for each query, so one that was live in an earlier answer can be
        // historical in a later one. An age of exactly the window still counts as live.
        const nlohmann::json body = ToCloudEvent(stored.event, origin_, historical);
        events.push_back({stored.position, body.value("type", ""), body.dump()});
    }
    return events;
}

std::int64_t GatewaySources::LatestPosition()
{
    return store_.LatestPosition();
}

std::string GatewaySources::Metrics()
{
    return metrics_.RenderPrometheus();
}

bool GatewaySources::Healthy(std::string& why)
{
    // A full store is the only condition checked here; `why` is left untouched when the answer is
    // true.
    if (store_.Full()) {
        why = "the store is full: portal messages are held in the controllers";
        return false;
    }
    return true;
}

}  // namespace talvex::gateway
