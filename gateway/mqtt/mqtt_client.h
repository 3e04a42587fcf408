// One connection to an MQTT broker through libmosquitto: MQTT 5 with a
// fallback to 3.1.1, TLS, a persistent session and a last will. The network
// runs on libmosquitto's own thread; every handler is handed to `post`, so
// the owner sees them on its loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "mqtt/mqtt_options.h"

struct mosquitto;

namespace talvex::gateway {

struct MqttMessage {
    std::string topic;
    std::string payload;
    // MQTT 5 only.
    std::optional<std::string> responseTopic;
    std::optional<std::string> correlationData;
    std::optional<std::uint32_t> expirySeconds;
};

struct MqttPublication {
    std::string topic;
    std::string payload;
    int qos = 1;
    bool retain = false;
    // MQTT 5 properties; left out on 3.1.1.
    std::string contentType;
    std::optional<std::string> correlationData;
};

struct MqttWill {
    std::string topic;
    std::string payload;
};

class MqttClient {
public:
    struct Handlers {
        std::function<void()> connected;
        // Why the connection ended or could not be made.
        std::function<void(const std::string& reason)> disconnected;
        // The broker's acknowledgement of a QoS 1 publication; a reason code
        // of 0x80 or above is a refusal (MQTT 5).
        std::function<void(int mid, int reasonCode)> acknowledged;
        std::function<void(const MqttMessage& message)> received;
    };

    using Post = std::function<void(std::function<void()>)>;

    // Throws std::runtime_error when the options cannot be used (an unreadable
    // credentials file, bad TLS files).
    MqttClient(const MqttOptions& options, const MqttWill& will, Handlers handlers, Post post);
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;
    // Disconnects, if Stop did not.
    ~MqttClient();

    // Connects in the background and keeps reconnecting with backoff.
    void Start();
    // Publishes the last words (not the will) and disconnects cleanly; no
    // handler runs after it. On the loop's thread.
    void Stop(const std::optional<MqttPublication>& farewell);

    // The message id, or nothing when libmosquitto refused it (the reason in
    // `error`). A QoS 1 publication made while the connection is down gets
    // its id: it goes out, in order, once the client is connected again.
    std::optional<int> Publish(const MqttPublication& publication, std::string* error = nullptr);
    bool Subscribe(const std::string& filter, std::string* error = nullptr);

    bool Connected() const;
    // Grows by one with each connection made (0 before the first), so the
    // owner can tell a connection it has not yet taken up from the one it
    // did.
    unsigned Connection() const;
    // 5 or 4 (3.1.1), once connected.
    int ProtocolVersion() const;
    // How many QoS 1 publications the broker takes in flight (its CONNACK's
    // receive maximum under MQTT 5), never more than the configured limit.
    std::size_t ReceiveMaximum() const;
    // QoS 1 publications of this client, of every kind, not yet acknowledged.
    std::size_t Outstanding() const;

    // The state libmosquitto's callbacks reach; public for them alone.
    struct Shared;

private:
    std::thread network_;
    std::shared_ptr<Shared> shared_;
    MqttOptions options_;
};

}  // namespace talvex::gateway
