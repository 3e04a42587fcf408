// The HTTP status that answers a command, for every front end that speaks
// HTTP: the API and the console.
#pragma once

#include <nlohmann/json.hpp>

#include "commands/command_dispatch.h"

namespace talvex::gateway {

int CommandStatus(Verdict verdict, const nlohmann::json& body);

}  // namespace talvex::gateway
