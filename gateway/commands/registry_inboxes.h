// The portals' inboxes as the command dispatch reaches them: through the
// registry, by portal id. A call runs on the portal's worker with its link.
#pragma once

#include "commands/portal_inboxes.h"
#include "portal/portal_registry.h"

namespace talvex::gateway {

class RegistryInboxes : public PortalInboxes {
public:
    explicit RegistryInboxes(PortalRegistry& registry) : registry_(registry) {}

    bool Knows(const std::string& portal) const override;
    PostResult Post(const std::string& portal,
                    PortalCall call,
                    std::function<void(Outcome)> done) override;

private:
    PortalRegistry& registry_;
};

}  // namespace talvex::gateway
