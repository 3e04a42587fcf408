// A portal's state as the API, the console and MQTT show it.
#pragma once

#include <nlohmann/json.hpp>

#include "portal/portal_state.h"

namespace talvex::gateway {

nlohmann::json PortalJson(const PortalState& state);

}  // namespace talvex::gateway
