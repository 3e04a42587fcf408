// The MQTT output: each event published with QoS 1 under its portal's event
// topic, delivered only once the broker's PUBACK for it came back, never
// when libmosquitto took it. Live events are published before a waiting
// backlog.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "forward/output.h"
#include "mqtt/mqtt_client.h"
#include "mqtt/topics.h"

namespace talvex::gateway {

class MqttOutput : public Output {
public:
    // The client's acknowledgements come through Acknowledged, on the
    // loop's thread.
    MqttOutput(std::string name,
               std::shared_ptr<MqttClient> client,
               Topics topics,
               std::size_t window);

    const std::string& Name() const override { return name_; }
    std::size_t Window() const override { return window_; }
    bool Ready() const override;
    void Send(const std::string& portal, const std::vector<OutgoingEvent>& events) override;

    // The broker answered the publication `mid`; true when it was one of
    // this output's.
    bool Acknowledged(int mid, int reasonCode);

    // The broker is there again: what waited goes out, once libmosquitto
    // has had its PUBACKs for what it sent again on its own.
    void Resume();
    // Some publication of the client was acknowledged: room for more.
    void Continue() { PublishWaiting(); }

    // Publications waiting for their PUBACK.
    std::size_t InFlight() const { return byMid_.size(); }

private:
    struct Pending {
        std::int64_t seq = 0;
        int mid = -1;  // none until published
        bool acked = false;
    };
    struct Waiting {
        std::string portal;
        std::int64_t seq = 0;
        bool ahead = false;
        MqttPublication publication;
    };
    struct Published {
        std::string portal;
        std::int64_t seq = 0;
        bool ahead = false;
    };

    // Hands libmosquitto no more than the broker takes in flight, counting
    // every publication of the client, so that libmosquitto queues no event
    // of its own (its queue and a new publication can pass each other).
    // After a reconnect it sends again what was in flight, in order; this
    // queue goes on once those are acknowledged.
    void PublishWaiting();
    void Forget(const std::string& portal);

    std::string name_;
    std::shared_ptr<MqttClient> client_;
    Topics topics_;
    std::size_t window_;
    // Per portal, in sequence order: what was handed over in order and
    // awaits its turn to be acknowledged, so an acknowledgement only ever
    // covers a prefix that was all acked. Events that went ahead are
    // acknowledged on their own.
    std::map<std::string, std::deque<Pending>> pending_;
    std::unordered_map<int, Published> byMid_;
    // Not yet published: live events, then the backlog.
    std::deque<Waiting> live_;
    std::deque<Waiting> waiting_;
    bool resending_ = false;
    // The client's connection that Resume took up; none other is published on.
    unsigned resumed_ = 0;
    // A portal whose event the broker refused waits before it is tried again.
    std::map<std::string, std::chrono::steady_clock::time_point> heldUntil_;
};

}  // namespace talvex::gateway
