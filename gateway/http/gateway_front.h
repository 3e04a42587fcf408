// What talvexd shows the outside beside its core: the HTTP API with the
// command dispatch behind it, and the webhook outputs. Built on a gateway
// service before it runs; the MQTT client and the console reach the same
// dispatch and server through it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "commands/registry_inboxes.h"
#include "http/event_bell.h"
#include "http/gateway_sources.h"
#include "http/http_server.h"
#include "service/gateway_service.h"

namespace talvex::gateway {

// Problems in the sections this part reads (webhooks, the HTTP listen
// address and token), each with its file and line, for --check-config too.
std::vector<std::string> CheckFrontConfig(const Config& config);

class GatewayFront {
public:
    // Binds the HTTP API and adds the webhook outputs; throws
    // std::runtime_error when the configuration or the bind fails.
    explicit GatewayFront(GatewayService& service);
    GatewayFront(const GatewayFront&) = delete;
    GatewayFront& operator=(const GatewayFront&) = delete;
    ~GatewayFront();

    // Starts answering HTTP; prints "listening http HOST PORT" on stdout.
    void Start();

    CommandDispatch& Commands() { return dispatch_; }
    ApiSources& Sources() { return sources_; }
    EventBell& Bell() { return bell_; }
    HttpServer& Server() { return *server_; }

private:
    RegistryInboxes inboxes_;
    CommandDispatch dispatch_;
    EventBell bell_;
    GatewaySources sources_;
    std::string host_;
    std::unique_ptr<HttpServer> server_;
};

}  // namespace talvex::gateway
