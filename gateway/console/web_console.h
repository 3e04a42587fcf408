// The console as talvexd runs it: its settings from the configuration, its
// backend over the gateway's parts, its routes on the HTTP server.
#pragma once

#include <memory>

#include "commands/command_dispatch.h"
#include "config/config.h"
#include "console/console.h"
#include "console/gateway_backend.h"
#include "http/api_sources.h"
#include "http/event_bell.h"
#include "http/http_server.h"

namespace talvex::gateway::console {

class WebConsole {
public:
    // Reads [console]; throws std::runtime_error with every configuration
    // error, or when the token file cannot be read. Adds no route when the
    // console is disabled.
    WebConsole(const Config& config,
               ApiSources& sources,
               CommandDispatch& commands,
               EventBell& bell,
               HttpServer& server);
    ~WebConsole();
    WebConsole(const WebConsole&) = delete;
    WebConsole& operator=(const WebConsole&) = delete;

private:
    std::unique_ptr<GatewayBackend> backend_;
    std::unique_ptr<Console> console_;
};

}  // namespace talvex::gateway::console
