/*
 * Hands calls to a portal's worker through the inbox the registry holds for it. The link is
 * checked twice, once when posting and again on the worker, and communication failures are noted
 * on the link the worker passes in.
 */
#include "commands/registry_inboxes.h"

#include <Talvex.h>

#include <utility>

namespace talvex::gateway {

bool RegistryInboxes::Knows(const std::string& portal) const
{
    return registry_.Find(portal).has_value();
}

PostResult RegistryInboxes::Post(const std::string& portal,
                                 PortalCall call,
                                 std::function<void(Outcome)> done)
{
    const std::shared_ptr<CommandInbox> inbox = registry_.Inbox(portal);
    const std::optional<PortalState> state = registry_.Find(portal);
    if (!inbox || !state) {
        return PostResult::kUnknownPortal;
    }
    // Refused at once while the link is down, rather than queued for a
    // reconnect that may come long after the caller gave up.
    if (state->link != LinkState::kUp) {
        return PostResult::kLinkDown;
    }
    const bool queued =
        inbox->Post([call = std::move(call), done = std::move(done)](PortalLink& link) {
            // The link may have dropped while the call waited, so its handle is not used; done
            // still runs, as a queued call must be answered.
            if (!link.up) {
                Outcome skipped;
                skipped.skipped = Outcome::Skipped::kNoLink;
                done(skipped);
                return;
            }
            Outcome outcome = call(link.handle, link.address);
            // Only these two results mark the exchange as failed; any other error leaves the
            // link's state alone.
            if (outcome.result == ERR_COMM || outcome.result == ERR_CRC) {
                link.exchangeFailed = true;
                link.failedResult = outcome.result;
                link.failedDetail = outcome.detail;
            }
            done(std::move(outcome));
        });
    return queued ? PostResult::kQueued : PostResult::kInboxFull;
}

}  // namespace talvex::gateway
