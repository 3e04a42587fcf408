#include "mqtt/mqtt_output.h"

#include <algorithm>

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
        queue.push_back({event.stored.event.seq, -1, false});
        waiting_.push_back({portal, event.stored.event.seq, std::move(publication)});
    }
    PublishWaiting();
}

void MqttOutput::Resume()
{
    resumed_ = client_->Connection();
    resending_ = client_->Outstanding() > 0;
    PublishWaiting();
}

void MqttOutput::PublishWaiting()
{
    // libmosquitto sends again what was in flight only after the
    // connection's handler has run on its thread; a publication made in
    // between would pass those.
    if (client_->Connection() != resumed_ || (resending_ && client_->Outstanding() > 0)) {
        return;
    }
    resending_ = false;
    const std::size_t limit = std::min(window_, client_->ReceiveMaximum());
    while (!waiting_.empty() && byMid_.size() < window_ && client_->Outstanding() < limit &&
           client_->Connected()) {
        Waiting& next = waiting_.front();
        std::string error;
        const std::optional<int> mid = client_->Publish(next.publication, &error);
        if (!mid) {
            // The connection went meanwhile: it waits for the next one.
            return;
        }
        for (Pending& pending : pending_[next.portal]) {
            if (pending.seq == next.seq && pending.mid == -1) {
                pending.mid = *mid;
                break;
            }
        }
        byMid_[*mid] = next.portal;
        waiting_.pop_front();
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
    PublishWaiting();
    return true;
}

void MqttOutput::Forget(const std::string& portal)
{
    for (const Pending& pending : pending_[portal]) {
        byMid_.erase(pending.mid);
    }
    pending_.erase(portal);
    std::erase_if(waiting_, [&](const Waiting& waiting) { return waiting.portal == portal; });
}

}  // namespace talvex::gateway
