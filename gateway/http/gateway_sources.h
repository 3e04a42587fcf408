// The API's sources in the running gateway: the portal registry, the store,
// the metrics registry.
#pragma once

#include "events/event.h"
#include "http/api_sources.h"
#include "metrics/registry.h"
#include "portal/portal_registry.h"
#include "store/store.h"

namespace talvex::gateway {

class GatewaySources : public ApiSources {
public:
    GatewaySources(PortalRegistry& portals,
                   Store& store,
                   MetricsRegistry& metrics,
                   EventOrigin origin);

    nlohmann::json Portals() override;
    std::optional<nlohmann::json> Portal(const std::string& id) override;
    std::vector<ApiEvent> Events(const EventQuery& query) override;
    std::int64_t LatestPosition() override;
    std::string Metrics() override;
    bool Healthy(std::string& why) override;

private:
    PortalRegistry& portals_;
    Store& store_;
    MetricsRegistry& metrics_;
    EventOrigin origin_;
};

}  // namespace talvex::gateway
