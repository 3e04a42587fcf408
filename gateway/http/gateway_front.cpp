/*
 * Checks the webhook and HTTP settings and builds the outward parts of the gateway from them.
 * CheckFrontConfig and the GatewayFront constructor use the same two readers, so a configuration
 * that passes the check meets the same rules at startup. The constructor adds the webhook outputs
 * to the forwarder, creates the server and ties the bell to the service's commits; Start then lets
 * the server answer.
 */
#include "http/gateway_front.h"

#include <iostream>
#include <stdexcept>

#include "forward/webhook_config.h"
#include "log/log.h"

namespace talvex::gateway {

namespace {

// "FILE:LINE: KEY", as every configuration error begins.
std::string Where(const Config& config, const std::string& key)
{
    // A key that is not written in the file has no node, so its message names the file and the key
    // without a line.
    const toml::node* node = config.document ? config.document->at_path(key).node() : nullptr;
    std::string where = config.sourcePath;
    if (node != nullptr) {
        where.append(":").append(std::to_string(node->source().begin.line));
    }
    return where.append(": ").append(key);
}

// Returns nothing only when the listen address cannot be parsed. Other problems are added to
// `errors` while settings are still returned, so a caller must look at `errors` before using them.
std::optional<HttpSettings> ReadHttpSettings(const Config& config, std::vector<std::string>& errors)
{
    const auto listen = ParseListenAddress(config.http.listen);
    if (!listen) {
        errors.push_back(Where(config, "http.listen") +
                         ": expected HOST:PORT or [IPv6]:PORT, got \"" + config.http.listen + "\"");
        return std::nullopt;
    }
    HttpSettings settings;
    settings.listen = *listen;
    if (!config.http.tokenFile.empty()) {
        settings.tokenFile = config.http.tokenFile;
        try {
            // The token itself is dropped here; the read serves to report a bad file together with
            // its place in the configuration.
            ApiToken::FromFile(config.http.tokenFile);
        } catch (const std::runtime_error& error) {
            errors.push_back(Where(config, "http.token_file") + ": " + error.what());
        }
    } else if (!IsLoopback(listen->host)) {
        errors.push_back(Where(config, "http.listen") + ": " + listen->host +
                         " is beyond loopback: set http.token_file too");
    }
    return settings;
}

}  // namespace

std::vector<std::string> CheckFrontConfig(const Config& config)
{
    std::vector<std::string> errors;
    ReadWebhookOutputs(config, errors);
    ReadHttpSettings(config, errors);
    return errors;
}

GatewayFront::GatewayFront(GatewayService& service)
    : inboxes_(service.Portals()),
      dispatch_(inboxes_),
      sources_(service.Portals(), service.EventStore(), service.Metrics(), service.Origin())
{
    const Config& config = *service.CurrentConfig();
    std::vector<std::string> errors;
    std::vector<WebhookSettings> webhooks = ReadWebhookOutputs(config, errors);
    const std::optional<HttpSettings> http = ReadHttpSettings(config, errors);
    // Must come before http is dereferenced below: whenever http is empty, ReadHttpSettings has
    // added an error. Only the first problem is thrown, while CheckFrontConfig returns them all.
    if (!errors.empty()) {
        throw std::runtime_error(errors.front());
    }
    for (WebhookSettings& webhook : webhooks) {
        service.Forwarding().AddOutput(
            std::make_unique<WebhookOutput>(std::move(webhook), service.Loop(), service.Metrics()));
    }
    host_ = http->listen.host;
    server_ = std::make_unique<HttpServer>(*http, sources_, dispatch_, bell_);
    // The callback holds `this`, so the front must live as long as the service can report commits.
    service.OnCommitted([this](const std::string&) { bell_.Ring(); });
}

GatewayFront::~GatewayFront() = default;

void GatewayFront::Start()
{
    server_->Start();
    // Printed after the server has started, with the port the server reports. std::endl flushes,
    // so a program reading the output through a pipe gets the line at once.
    std::cout << "listening http " << host_ << " " << server_->Port() << std::endl;
    LogLine("http: listening on " + host_ + " port " + std::to_string(server_->Port()));
}

}  // namespace talvex::gateway
