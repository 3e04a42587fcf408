// How talvexd reaches its MQTT broker: address, protocol, TLS, credentials
// and the limits of its publishing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace talvex::gateway {

enum class MqttProtocol {
    kAuto,  // MQTT 5, then 3.1.1 when the broker refuses 5
    kV5,
    kV311,
};

struct MqttOptions {
    std::string name = "mqtt";  // the output's name in the store
    std::string host = "127.0.0.1";
    std::uint16_t port = 1883;
    // Fixed per gateway, so the broker keeps its session (and the commands
    // queued in it) across restarts.
    std::string clientId;
    MqttProtocol protocol = MqttProtocol::kAuto;
    std::chrono::seconds keepalive{30};
    // How long the broker keeps the session of a disconnected gateway.
    std::chrono::seconds sessionExpiry{7 * 24 * 3600};

    // TLS is on when a CA file is given; the broker's certificate and host
    // name are then always verified.
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    // Two lines: the user name, then the password.
    std::string credentialsFile;

    // QoS 1 messages handed to the broker and not yet acknowledged.
    std::size_t maxInflight = 256;
    std::chrono::milliseconds reconnectInitial{500};
    std::chrono::milliseconds reconnectMax{30000};

    // Retained discovery records that present each portal as a device to a
    // home automation consumer, under this prefix; off unless asked for.
    bool homeAssistant = false;
    std::string discoveryPrefix = "homeassistant";
};

}  // namespace talvex::gateway
