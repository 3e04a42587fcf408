// The console's part of the gateway's configuration.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "console/credentials.h"

namespace talvex::gateway::console {

struct ConsoleSettings {
    bool enabled = true;
    // Debian's libjs-chart.js; served to the counts page as /console/chart.js.
    std::string chartJsPath = "/usr/share/javascript/chart.js/chart.min.js";
    std::chrono::seconds sessionIdle = std::chrono::hours(8);
    std::size_t maxSessions = 256;
    // Set when people reach the console over TLS: the cookie then travels
    // over TLS only.
    bool secureCookie = false;
    // The API token also logs in; unset when the gateway has none.
    TokenCheck tokenCheck;
    std::vector<ConsoleUser> users;
    // What the pages call each portal, by id; the id where none is given.
    std::map<std::string, std::string> portalNames;
};

}  // namespace talvex::gateway::console
