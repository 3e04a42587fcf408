// Every configured portal's state and command inbox, by id: written by the
// workers and the forwarder, read by the API, the console and MQTT.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "portal/command_inbox.h"
#include "portal/portal_state.h"

namespace talvex::gateway {

class PortalRegistry {
public:
    void Add(const PortalState& state, std::shared_ptr<CommandInbox> inbox);
    void Remove(const std::string& id);

    // Runs `change` on the portal's state under the registry's lock; does
    // nothing for an unknown portal.
    void Update(const std::string& id, const std::function<void(PortalState&)>& change);

    // Copies, in id order.
    std::vector<PortalState> Snapshot() const;
    std::optional<PortalState> Find(const std::string& id) const;
    std::vector<std::string> Ids() const;

    // The portal's inbox; null for an unknown portal.
    std::shared_ptr<CommandInbox> Inbox(const std::string& id) const;

    // Called on the changing thread after every link state change, with the
    // new state (for MQTT status and the console). Set before workers start.
    void OnLinkChange(std::function<void(const PortalState&)> listener);
    void NotifyLinkChange(const std::string& id);

private:
    struct Entry {
        PortalState state;
        std::shared_ptr<CommandInbox> inbox;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Entry> portals_;
    std::vector<std::function<void(const PortalState&)>> linkListeners_;
};

}  // namespace talvex::gateway
