#include "console/web_console.h"

#include <stdexcept>

#include "console/console_config.h"
#include "http/api_token.h"

namespace talvex::gateway::console {
namespace {

constexpr auto kCommandWait = std::chrono::seconds(10);

}  // namespace

WebConsole::WebConsole(const Config& config,
                       ApiSources& sources,
                       CommandDispatch& commands,
                       EventBell& bell)
{
    std::vector<std::string> errors;
    ConsoleSettings settings =
        config.document ? ReadConsoleSettings(*config.document, config.sourcePath, errors)
                        : ConsoleSettings{};
    if (!errors.empty()) {
        std::string text = "console configuration:";
        for (const std::string& error : errors) {
            text += " " + error + ";";
        }
        throw std::runtime_error(text);
    }
    if (!settings.enabled) {
        return;
    }
    if (!config.http.tokenFile.empty()) {
        // The token's digest only, as the API keeps it.
        auto token = std::make_shared<ApiToken>(ApiToken::FromFile(config.http.tokenFile));
        settings.tokenCheck = [token](const std::string& secret) {
            return token->Admits("Bearer " + secret);
        };
    }
    backend_ = std::make_unique<GatewayBackend>(sources, commands, bell, settings.portalNames,
                                                kCommandWait);
    console_ = std::make_unique<Console>(std::move(settings), *backend_);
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
