// The [outputs.mqtt] table of the configuration, checked with its file and
// line; the files it names are read when the client starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "mqtt/mqtt_options.h"

namespace talvex::gateway {

// The broker's options, or nothing when the file has no [outputs.mqtt];
// problems are added to `errors`.
std::optional<MqttOptions> ReadMqttOptions(const Config& config, std::vector<std::string>& errors);

}  // namespace talvex::gateway
