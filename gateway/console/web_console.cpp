/*
 * Builds the console from the configuration and ties its lifetime to this object. The settings are
 * read first, then the token check and the backend are made and handed to the console. When the
 * console is disabled, console_ stays null, and registering and destruction do nothing.
 */
#include "console/web_console.h"

#include <stdexcept>

#include "console/console_config.h"
#include "http/api_token.h"

namespace talvex::gateway::console {
namespace {

constexpr auto kCommandWait = std::chrono::seconds(10);

// A configuration with no document yields the default settings and adds no errors.
ConsoleSettings ReadSettings(const Config& config, std::vector<std::string>& errors)
{
    return config.document ? ReadConsoleSettings(*config.document, config.sourcePath, errors)
                           : ConsoleSettings{};
}

}  // namespace

std::vector<std::string> CheckConsoleConfig(const Config& config)
{
    std::vector<std::string> errors;
    ReadSettings(config, errors);
    return errors;
}

WebConsole::WebConsole(const Config& config,
                       ApiSources& sources,
                       CommandDispatch& commands,
                       EventBell& bell)
{
    std::vector<std::string> errors;
    ConsoleSettings settings = ReadSettings(config, errors);
    if (!errors.empty()) {
        throw std::runtime_error("console configuration: " + errors.front());
    }
    if (!settings.enabled) {
        return;
    }
    if (!config.http.tokenFile.empty()) {
        // The token's digest only, as the API keeps it.
        auto token = std::make_shared<ApiToken>(ApiToken::FromFile(config.http.tokenFile));
        // The lambda shares ownership of the token, so it lives as long as any copy of the check.
        // The prefix gives the bare secret the form of a bearer Authorization header.
        settings.tokenCheck = [token](const std::string& secret) {
            return token->Admits("Bearer " + secret);
        };
    }
    // Made before the settings are moved into the console, since it still copies the portal names
    // from them.
    auto backend = std::make_shared<GatewayBackend>(sources, commands, bell, settings.portalNames,
                                                    kCommandWait);
    console_ = std::make_shared<Console>(std::move(settings), std::move(backend));
}

void WebConsole::Register(httplib::Server& server)
{
    if (console_) {
        console_->Register(server);
    }
}

WebConsole::~WebConsole()
{
    if (console_) {
        console_->Stop();
    }
}

}  // namespace talvex::gateway::console
