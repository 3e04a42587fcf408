// The console as talvexd runs it: its settings from the configuration, its
// backend over the gateway's parts, its routes for the HTTP server. Made
// before the server and destroyed after it, since the routes call into it:
//
//   console = std::make_unique<WebConsole>(config, sources, dispatch, bell);
//   server.AddRoutes("/console", [&](httplib::Server& s) { console->Register(s); });
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "config/config.h"
#include "console/console.h"
#include "console/gateway_backend.h"
#include "http/api_sources.h"
#include "http/event_bell.h"

namespace talvex::gateway::console {

// Problems in [console], each with its file and line, for --check-config too.
std::vector<std::string> CheckConsoleConfig(const Config& config);

class WebConsole {
public:
    // Reads [console]; throws std::runtime_error with every configuration
    // error, or when the token file cannot be read.
    WebConsole(const Config& config,
               ApiSources& sources,
               CommandDispatch& commands,
               EventBell& bell);
    ~WebConsole();
    WebConsole(const WebConsole&) = delete;
    WebConsole& operator=(const WebConsole&) = delete;

    // Adds the console's routes; none when [console] enabled = false.
    void Register(httplib::Server& server);

private:
    std::shared_ptr<Console> console_;
};

}  // namespace talvex::gateway::console
