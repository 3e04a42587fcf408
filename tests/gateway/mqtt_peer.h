// A plain MQTT client for tests, on libmosquitto directly: what a consumer
// or an operator on the broker sees and sends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;

namespace talvex::gateway::testing {

struct PeerMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
    std::optional<std::string> correlationData;
    std::chrono::steady_clock::time_point at;  // when it arrived
};

struct PeerOptions {
    std::string clientId;  // empty: a clean session under a random id
    int protocol = 5;      // 5 or 4 (3.1.1)
    std::string user;
    std::string password;
    std::string caFile;
};

struct PeerPublication {
    std::string topic;
    std::string payload;
    bool retain = false;
    std::optional<std::string> responseTopic;
    std::optional<std::string> correlationData;
    std::optional<std::uint32_t> expirySeconds;
};

class MqttPeer {
public:
    // Connects and waits for the CONNACK; throws std::runtime_error when
    // the broker does not accept it.
    MqttPeer(std::uint16_t port, const PeerOptions& options = {});
    MqttPeer(const MqttPeer&) = delete;
    MqttPeer& operator=(const MqttPeer&) = delete;
    ~MqttPeer();

    // Subscribes with QoS 1 and waits for the SUBACK; the granted QoS, or
    // 0x80 and above for a refusal.
    int Subscribe(const std::string& filter);
    // Publishes with QoS 1 and waits for the PUBACK; its reason code.
    int Publish(const PeerPublication& publication);

    // Waits until `done` holds for the messages received so far.
    bool WaitFor(const std::function<bool(const std::vector<PeerMessage>&)>& done,
                 std::chrono::milliseconds limit);
    std::vector<PeerMessage> Messages() const;
    // The messages on one topic, in arrival order.
    std::vector<PeerMessage> On(const std::string& topic) const;

    bool Connected() const;
    // Waits for the network thread to reconnect after a broker outage.
    bool WaitConnected(std::chrono::milliseconds limit);

    // What the network thread records; public for its callbacks.
    struct State;

private:
    State* state_;
    mosquitto* mosq_;
};

}  // namespace talvex::gateway::testing
