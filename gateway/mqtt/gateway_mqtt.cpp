/*
 * Builds the MQTT session from the configuration and ties it to the running service: forwarder
 * output, link changes, commits. Options that are absent give null, while the first problem found
 * is thrown.
 */
#include "mqtt/gateway_mqtt.h"

#include <stdexcept>

#include "mqtt/mqtt_config.h"

namespace talvex::gateway {

std::vector<std::string> CheckMqttConfig(const Config& config)
{
    std::vector<std::string> errors;
    ReadMqttOptions(config, errors);
    return errors;
}

std::unique_ptr<MqttSession> StartMqtt(GatewayService& service, CommandDispatch& dispatch)
{
    const Config& config = *service.CurrentConfig();
    std::vector<std::string> errors;
    const std::optional<MqttOptions> options = ReadMqttOptions(config, errors);
    if (!errors.empty()) {
        throw std::runtime_error(errors.front());
    }
    if (!options) {
        return nullptr;
    }
    auto session = std::make_unique<MqttSession>(
        service.Loop(), service.Portals(), service.EventStore(), dispatch, *options, config.site,
        config.gateway, TALVEX_RELEASE_VERSION);
    service.Forwarding().AddOutput(session->MakeOutput());
    Forwarder& forwarder = service.Forwarding();
    session->OnConnected([&forwarder] { forwarder.PumpAll(); });
    MqttSession* raw = session.get();
    EventLoop& loop = service.Loop();
    service.Portals().OnLinkChange([raw, &loop](const PortalState& state) {
        // The state is copied into the posted job, so PortalChanged runs on the loop's thread
        // whichever thread reports the change.
        loop.Post([raw, state] { raw->PortalChanged(state); });
    });
    service.OnCommitted([raw](const std::string&) { raw->Committed(); });
    // Started last, so that the connected handler and the service's hooks are in place before the
    // first connection.
    session->Start();
    return session;
}

}  // namespace talvex::gateway
