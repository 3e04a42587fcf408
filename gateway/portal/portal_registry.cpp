/*
 * Keeps portal states and inboxes in one map under one mutex and gives readers copies, so none
 * holds a reference into the map. A link change takes two calls: Update writes the new state, then
 * NotifyLinkChange passes it to the listeners.
 */
#include "portal/portal_registry.h"

namespace talvex::gateway {

const char* LinkStateName(LinkState state)
{
    switch (state) {
        case LinkState::kConnecting:
            return "connecting";
        case LinkState::kUp:
            return "up";
        case LinkState::kDown:
            return "down";
        case LinkState::kDisabled:
            return "disabled";
    }
    // Reached only by a value outside the enum, which then reads as down.
    return "down";
}

void PortalRegistry::Add(const PortalState& state, std::shared_ptr<CommandInbox> inbox)
{
    std::lock_guard lock(mutex_);
    // An entry already under this id is replaced, its inbox included.
    portals_[state.id] = Entry{state, std::move(inbox)};
}

void PortalRegistry::Remove(const std::string& id)
{
    std::lock_guard lock(mutex_);
    portals_.erase(id);
}

void PortalRegistry::Update(const std::string& id, const std::function<void(PortalState&)>& change)
{
    std::lock_guard lock(mutex_);
    const auto found = portals_.find(id);
    if (found != portals_.end()) {
        // `change` must not call back into the registry: the mutex is not recursive and is held
        // here.
        change(found->second.state);
    }
}

std::vector<PortalState> PortalRegistry::Snapshot() const
{
    std::lock_guard lock(mutex_);
    std::vector<PortalState> states;
    states.reserve(portals_.size());
    for (const auto& [id, entry] : portals_) {
        states.push_back(entry.state);
    }
    return states;
}

std::optional<PortalState> PortalRegistry::Find(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    const auto found = portals_.find(id);
    if (found == portals_.end()) {
        return std::nullopt;
    }
    return found->second.state;
}

std::vector<std::string> PortalRegistry::Ids() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& [id, entry] : portals_) {
        ids.push_back(id);
    }
    return ids;
}

std::shared_ptr<CommandInbox> PortalRegistry::Inbox(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    const auto found = portals_.find(id);
    // The caller shares ownership, so the inbox stays valid even if the portal is removed
    // meanwhile.
    return found == portals_.end() ? nullptr : found->second.inbox;
}

void PortalRegistry::OnLinkChange(std::function<void(const PortalState&)> listener)
{
    std::lock_guard lock(mutex_);
    linkListeners_.push_back(std::move(listener));
}

void PortalRegistry::NotifyLinkChange(const std::string& id)
{
    // State and listeners are copied under the lock and called without it, so a listener may call
    // the registry. A portal removed in the meantime notifies nobody.
    std::vector<std::function<void(const PortalState&)>> listeners;
    std::optional<PortalState> state;
    {
        std::lock_guard lock(mutex_);
        const auto found = portals_.find(id);
        if (found == portals_.end()) {
            return;
        }
        state = found->second.state;
        listeners = linkListeners_;
    }
    for (const auto& listener : listeners) {
        listener(*state);
    }
}

}  // namespace talvex::gateway
