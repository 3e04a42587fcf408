// talvexd's MQTT part on a running gateway service, made when its
// configuration has an [outputs.mqtt] table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mqtt/mqtt_session.h"
#include "service/gateway_service.h"

namespace talvex::gateway {

// Problems in [outputs.mqtt], each with its file and line, for --check-config too.
std::vector<std::string> CheckMqttConfig(const Config& config);

// The session with its output added to the service's forwarder and the
// portals' link changes wired to it, started; null without [outputs.mqtt].
// Throws std::runtime_error for options that cannot be used. Destroy it
// before the service.
std::unique_ptr<MqttSession> StartMqtt(GatewayService& service, CommandDispatch& dispatch);

}  // namespace talvex::gateway
