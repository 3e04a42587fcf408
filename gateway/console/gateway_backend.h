// The console's view of the running gateway: portal states and stored
// events from the API's sources, commands through the shared dispatch, and
// live events woken by the store's bell.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "commands/command_dispatch.h"
#include "console/backend.h"
#include "http/api_sources.h"
#include "http/event_bell.h"

namespace talvex::gateway::console {

class GatewayBackend : public ConsoleBackend {
public:
    GatewayBackend(ApiSources& sources,
                   CommandDispatch& commands,
                   EventBell& bell,
                   std::map<std::string, std::string> portalNames,
                   std::chrono::milliseconds commandWait);

    nlohmann::json Portals() override;
    nlohmann::json Catalogue() override;
    EventPage Events(const EventSearch& search) override;
    CommandOutcome Command(const std::string& portal,
                           const std::string& name,
                           const nlohmann::json& body,
                           bool mayChange) override;
    std::unique_ptr<LiveFeed> Follow() override;

private:
    ApiSources& sources_;
    CommandDispatch& commands_;
    EventBell& bell_;
    std::map<std::string, std::string> portalNames_;
    std::chrono::milliseconds commandWait_;
};

}  // namespace talvex::gateway::console
