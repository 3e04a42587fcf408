// The MQTT output: each event published with QoS 1 under its portal's event
// topic, delivered only once the broker's PUBACK for it came back, never
// when libmosquitto took it.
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

    // Publications waiting for their PUBACK.
    std::size_t InFlight() const { return byMid_.size(); }

private:
    struct Pending {
        std::int64_t seq = 0;
        int mid = 0;
        bool acked = false;
    };

    void Forget(const std::string& portal);

    std::string name_;
    std::shared_ptr<MqttClient> client_;
    Topics topics_;
    std::size_t window_;
    // Per portal, in sequence order: what was published and awaits its turn
    // to be marked, so marks only ever cover a prefix that was all acked.
    std::map<std::string, std::deque<Pending>> pending_;
    std::unordered_map<int, std::string> byMid_;
    // A portal whose event the broker refused waits before it is tried again.
    std::map<std::string, std::chrono::steady_clock::time_point> heldUntil_;
};

}  // namespace talvex::gateway
