#include "mqtt/mqtt_output.h"

#include "log/log.h"

namespace talvex::gateway {

namespace {

constexpr const char* kCloudEventsJson = "application/cloudevents+json";
constexpr std::chrono::seconds kRefusalHold{1};

// MQTT 5 reason codes of 0x80 and above refuse the publication (not
// authorised, quota exceeded, ...); 0x10 "no matching subscribers" is success.
bool Refused(int reasonCode)
{
    return reasonCode >= 0x80;
}

}  // namespace

MqttOutput::MqttOutput(std::string name,
                       std::shared_ptr<MqttClient> client,
                       Topics topics,
                       std::size_t window)
    : name_(std::move(name)),
      client_(std::move(client)),
      topics_(std::move(topics)),
      window_(window)
{
}

bool MqttOutput::Ready() const
{
    return client_->Connected();
}

void MqttOutput::Send(const std::string& portal, const std::vector<OutgoingEvent>& events)
{
    if (const auto held = heldUntil_.find(portal); held != heldUntil_.end()) {
        if (std::chrono::steady_clock::now() < held->second) {
            RewindPortal(portal);
            return;
        }
        heldUntil_.erase(held);
    }
    std::deque<Pending>& queue = pending_[portal];
    for (const OutgoingEvent& event : events) {
        MqttPublication publication;
        publication.topic = topics_.PortalEvent(portal, KindName(event.stored.event.kind));
        publication.payload = event.body.dump();
        publication.qos = 1;
        publication.contentType = kCloudEventsJson;
        std::string error;
        const std::optional<int> mid = client_->Publish(publication, &error);
        if (!mid) {
            // The connection went between Ready and here: what follows this
            // event must wait for it, so the rest is handed over again.
            LogLine("mqtt: cannot publish " + publication.topic + ": " + error);
            Forget(portal);
            RewindPortal(portal);
            return;
        }
        queue.push_back({event.stored.event.seq, *mid, false});
        byMid_[*mid] = portal;
    }
}

bool MqttOutput::Acknowledged(int mid, int reasonCode)
{
    const auto found = byMid_.find(mid);
    if (found == byMid_.end()) {
        return false;
    }
    const std::string portal = found->second;
    byMid_.erase(found);
    std::deque<Pending>& queue = pending_[portal];
    if (Refused(reasonCode)) {
        LogLine("mqtt: the broker refused an event of portal " + portal + " (reason " +
                std::to_string(reasonCode) + "); it is published again");
        Forget(portal);
        heldUntil_[portal] = std::chrono::steady_clock::now() + kRefusalHold;
        RewindPortal(portal);
        return true;
    }
    for (Pending& pending : queue) {
        if (pending.mid == mid) {
            pending.acked = true;
            break;
        }
    }
    std::int64_t delivered = 0;
    while (!queue.empty() && queue.front().acked) {
        delivered = queue.front().seq;
        queue.pop_front();
    }
    if (delivered != 0) {
        Acknowledge(portal, delivered);
    }
    return true;
}

void MqttOutput::Forget(const std::string& portal)
{
    for (const Pending& pending : pending_[portal]) {
        byMid_.erase(pending.mid);
    }
    pending_.erase(portal);
}

}  // namespace talvex::gateway
