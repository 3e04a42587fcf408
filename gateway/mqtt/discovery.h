// The retained discovery records that present each portal to a home
// automation consumer as a device: its EAS alarms as an event entity, its
// link as a connectivity sensor, the people in and out today as two
// counters, all available while the gateway's own status says online.
// They point at topics the gateway publishes anyway.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mqtt/topics.h"

namespace talvex::gateway {

struct DiscoveryRecord {
    std::string topic;
    nlohmann::json config;
};

std::vector<DiscoveryRecord> PortalDiscovery(const Topics& topics,
                                             const std::string& prefix,
                                             const std::string& portal,
                                             const std::string& version);

}  // namespace talvex::gateway
