// An output: somewhere events go (a file, a webhook, an MQTT broker). The
// forwarder hands it each portal's events in order, but for live EAS alarms
// that go ahead of a backlog; it says how far it has delivered, and only
// then are they marked delivered in the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/store.h"

namespace talvex::gateway {

struct OutgoingEvent {
    StoredEvent stored;
    bool historical = false;  // from a backlog, not live
    nlohmann::json body;      // the CloudEvent
    // Handed over ahead of earlier events of its portal: acknowledged on its
    // own, never as part of a run.
    bool ahead = false;
};

class Output {
public:
    // Called on the loop's thread: everything of `portal` up to `seq` that
    // was handed over in order, or the one event `seq` that went ahead, was
    // delivered by this output's own acknowledgement.
    using Acknowledged = std::function<void(const std::string& portal, std::int64_t seq)>;
    // Called on the loop's thread: what was handed over and not acknowledged
    // is to be handed over again, from the delivered mark.
    using Rewind = std::function<void(const std::string& portal)>;

    virtual ~Output() = default;

    // The outbox name: unique among the outputs, stable across restarts.
    virtual const std::string& Name() const = 0;

    // Events of one portal handed over but not acknowledged, at most.
    virtual std::size_t Window() const { return 256; }

    // False while the output cannot take events (a broker down); the
    // forwarder then hands nothing over.
    virtual bool Ready() const { return true; }

    // Takes events of one portal, next in order after those taken before,
    // or a single event that goes ahead of them; on the loop's thread. It
    // must not block for long. Live events (historical false) may pass
    // historical ones of any portal; among each, a portal's order holds.
    virtual void Send(const std::string& portal, const std::vector<OutgoingEvent>& events) = 0;

    void Connect(Acknowledged acknowledged, Rewind rewind)
    {
        acknowledged_ = std::move(acknowledged);
        rewind_ = std::move(rewind);
    }

protected:
    void Acknowledge(const std::string& portal, std::int64_t seq) const
    {
        acknowledged_(portal, seq);
    }
    void RewindPortal(const std::string& portal) const { rewind_(portal); }

private:
    Acknowledged acknowledged_;
    Rewind rewind_;
};

}  // namespace talvex::gateway
