/*
 * Carries events from the forwarder to the broker and reports back which were delivered. Send
 * sorts them into a live and a backlog queue, PublishWaiting moves them to the client as far as
 * the limits allow and notes their message ids, and Acknowledged turns an id back into a portal
 * and sequence number. Events handed over in order also have a Pending entry, which holds back
 * acknowledgements that arrive out of order. Nothing here is locked, so the calls belong on the
 * loop's thread.
 */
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
    // During the hold after a refusal the batch is not queued; the portal is rewound instead, so
    // its events have to be handed over again. The first Send after the hold removes the entry.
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
        const std::int64_t seq = event.stored.event.seq;
        if (!event.ahead) {
            queue.push_back({seq, -1, false});
        }
        (event.historical ? waiting_ : live_)
            .push_back({portal, seq, event.ahead, std::move(publication)});
    }
    PublishWaiting();
}

void MqttOutput::Resume()
{
    resumed_ = client_->Connection();
    // Outstanding counts the client's retained records too. With three publications open here, no
    // event goes out until the count has dropped to zero once.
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
    // With a window of 256 and a broker that takes 20, at most 20 are outstanding, retained
    // records included. Read again on each call, since another connection may bring another
    // maximum.
    const std::size_t limit = std::min(window_, client_->ReceiveMaximum());
    while ((!live_.empty() || !waiting_.empty()) && byMid_.size() < window_ &&
           client_->Outstanding() < limit && client_->Connected()) {
        // Chosen anew each round, so the backlog moves only while no live event waits. The entry
        // is popped after Publish took it; a refusal leaves it at the front, in order.
        std::deque<Waiting>& queue = live_.empty() ? waiting_ : live_;
        Waiting& next = queue.front();
        std::string error;
        const std::optional<int> mid = client_->Publish(next.publication, &error);
        if (!mid) {
            // The connection went meanwhile: it waits for the next one.
            return;
        }
        if (!next.ahead) {
            for (Pending& pending : pending_[next.portal]) {
                if (pending.seq == next.seq && pending.mid == -1) {
                    pending.mid = *mid;
                    break;
                }
            }
        }
        // The acknowledgement is posted to the loop, so it cannot be handled before this entry
        // exists, even when the PUBACK arrives first.
        byMid_[*mid] = {next.portal, next.seq, next.ahead};
        queue.pop_front();
    }
}

bool MqttOutput::Acknowledged(int mid, int reasonCode)
{
    // An id is unknown here when it belongs to one of the session's own publications or to a
    // portal that was forgotten since.
    const auto found = byMid_.find(mid);
    if (found == byMid_.end()) {
        return false;
    }
    // Copied, because the entry is erased next and `portal` must stay valid through Forget.
    const Published published = found->second;
    const std::string& portal = published.portal;
    byMid_.erase(found);
    if (Refused(reasonCode)) {
        LogLine("mqtt: the broker refused an event of portal " + portal + " (reason " +
                std::to_string(reasonCode) + "); it is published again");
        // Queues and hold are settled before the rewind, so events handed over again meet no
        // leftovers and a Send that follows is already held back.
        Forget(portal);
        heldUntil_[portal] = std::chrono::steady_clock::now() + kRefusalHold;
        RewindPortal(portal);
        return true;
    }
    if (published.ahead) {
        Acknowledge(portal, published.seq);
        PublishWaiting();
        return true;
    }
    std::deque<Pending>& queue = pending_[portal];
    for (Pending& pending : queue) {
        if (pending.mid == mid) {
            pending.acked = true;
            break;
        }
    }
    // With 10, 11 and 12 pending, a PUBACK for 11 reports nothing; the one for 10 then removes
    // both and reports 11. Zero means the front is still open, so real sequence numbers must
    // differ from it.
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

// Does not recall what libmosquitto already has. If 11 is refused while 12 is in flight, 12 may
// still arrive and be published a second time after the rewind; its first PUBACK finds no entry.
void MqttOutput::Forget(const std::string& portal)
{
    std::erase_if(byMid_, [&](const auto& entry) { return entry.second.portal == portal; });
    pending_.erase(portal);
    const auto ofPortal = [&](const Waiting& waiting) { return waiting.portal == portal; };
    std::erase_if(live_, ofPortal);
    std::erase_if(waiting_, ofPortal);
}

}  // namespace talvex::gateway
