// What the command dispatch needs of the portals: a way to hand one call to a
// portal's worker, which runs it between polls on its open link.
#pragma once

#include <functional>
#include <string>

#include "commands/catalogue.h"

namespace talvex::gateway {

enum class PostResult { kQueued, kUnknownPortal, kLinkDown, kInboxFull };

class PortalInboxes {
public:
    virtual ~PortalInboxes() = default;

    virtual bool Knows(const std::string& portal) const = 0;

    // Queues `call` for `portal`'s worker without waiting for it. When
    // queued, `done` is called exactly once, on any thread, with the outcome;
    // otherwise never.
    virtual PostResult Post(const std::string& portal,
                            PortalCall call,
                            std::function<void(Outcome)> done) = 0;
};

}  // namespace talvex::gateway
