#include "mqtt/discovery.h"

namespace talvex::gateway {

std::vector<DiscoveryRecord> PortalDiscovery(const Topics& topics,
                                             const std::string& prefix,
                                             const std::string& portal,
                                             const std::string& version)
{
    const std::string device = topics.DeviceId(portal);
    const nlohmann::json common = {
        {"device",
         {{"identifiers", {device}},
          {"name", "Portal " + portal},
          {"model", "Talvex portal"},
          {"sw_version", version}}},
        {"availability",
         {{{"topic", topics.GatewayStatus()},
           {"value_template", "{{ value_json.state }}"},
           {"payload_available", "online"},
           {"payload_not_available", "offline"}}}},
        {"qos", 1},
    };

    nlohmann::json alarm = common;
    alarm["name"] = "EAS alarm";
    alarm["unique_id"] = device + "_eas";
    alarm["state_topic"] = topics.PortalEvent(portal, "eas");
    alarm["event_types"] = {"eas"};
    // Each EAS event is one alarm; its attributes keep the event's id and
    // whether it was replayed from the store.
    alarm["value_template"] =
        "{{ {'event_type': 'eas', 'id': value_json.id, 'seq': value_json.data.seq, "
        "'historical': value_json.data.historical} | to_json }}";

    nlohmann::json link = common;
    link["name"] = "Link";
    link["unique_id"] = device + "_link";
    link["device_class"] = "connectivity";
    link["state_topic"] = topics.PortalStatus(portal);
    // Only "up" is connected; connecting, down and disabled all read as off.
    link["value_template"] = "{{ 'ON' if value_json.link == 'up' else 'OFF' }}";
    link["payload_on"] = "ON";
    link["payload_off"] = "OFF";

    // The counts start from zero each local day: a total that only grows
    // until it is reset, which the consumer takes as a new cycle.
    const auto people = [&](const std::string& field, const std::string& name) {
        nlohmann::json sensor = common;
        sensor["name"] = name;
        sensor["unique_id"] = device + "_people_" + field;
        sensor["state_topic"] = topics.PortalCounts(portal);
        // "in" is a word of the template language, so the field is named as a key.
        sensor["value_template"] = "{{ value_json['" + field + "'] }}";
        sensor["state_class"] = "total_increasing";
        sensor["unit_of_measurement"] = "people";
        return sensor;
    };

    return {
        {topics.DiscoveryConfig(prefix, "event", portal, "eas"), std::move(alarm)},
        {topics.DiscoveryConfig(prefix, "binary_sensor", portal, "link"), std::move(link)},
        {topics.DiscoveryConfig(prefix, "sensor", portal, "people_in"),
         people("in", "People in today")},
        {topics.DiscoveryConfig(prefix, "sensor", portal, "people_out"),
         people("out", "People out today")},
    };
}

}  // namespace talvex::gateway
