// talvexd: the portal gateway. Wiring only: the command line, the
// configuration, the service.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "config/config.h"
#include "console/web_console.h"
#include "http/gateway_front.h"
#include "log/log.h"
#include "mqtt/gateway_mqtt.h"
#include "service/gateway_service.h"

namespace {

constexpr int kExitUsage = 64;   // sysexits EX_USAGE
constexpr int kExitConfig = 78;  // sysexits EX_CONFIG
// Returned by main when an exception ends the run.
constexpr int kExitSoftware = 70;

// Returns 0 for help, the version, a good check and a normal stop, and the usage or configuration
// status for bad input. Failures after that leave as exceptions for main to report.
int Run(int argc, char** argv)
{
    using namespace talvex::gateway;
    CLI::App app(
        "talvexd: keeps links to RFID security portals, stores every message before "
        "acknowledging it and forwards the events");
    app.set_version_flag("--version", std::string("talvexd ") + TALVEX_RELEASE_VERSION);
    std::string configPath;
    std::string checkPath;
    std::string stateDir;
    std::vector<std::string> endpoints;
    app.add_option("--config", configPath, "The configuration file (TOML)");
    app.add_option("--check-config", checkPath, "Check a configuration file and exit");
    app.add_option("--state-dir", stateDir,
                   "Without --config: run on embedded defaults with the store and the "
                   "JSON Lines file in this folder");
    app.add_option("--net", endpoints, "Without --config: a portal at HOST:PORT; repeatable");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also throws for --help and --version, for which exit() prints the text and returns
        // 0. Its other codes are folded into the one usage status.
        const int status = app.exit(error);
        return status == 0 ? 0 : kExitUsage;
    }
    // Exactly one mode must be chosen: --config together with --state-dir counts 2 and is refused,
    // and so is none. An option given an empty value counts as absent. --net belongs to
    // --state-dir alone.
    const int modes =
        (configPath.empty() ? 0 : 1) + (checkPath.empty() ? 0 : 1) + (stateDir.empty() ? 0 : 1);
    if (modes != 1 || (!endpoints.empty() && stateDir.empty())) {
        std::cerr << "talvexd: give one of --config FILE, --check-config FILE or --state-dir DIR "
                     "(with --net HOST:PORT)\n";
        return kExitUsage;
    }

    // A check loads the file through the same function as a real start.
    const ConfigResult loaded = stateDir.empty()
                                    ? LoadConfig(checkPath.empty() ? configPath : checkPath)
                                    : DemoConfig(stateDir, endpoints);
    std::vector<std::string> errors = loaded.errors;
    // These checks need a loaded configuration. Their findings are gathered before anything is
    // printed, so one run shows the problems of all three parts.
    if (loaded.config) {
        errors = CheckFrontConfig(*loaded.config);
        for (const std::string& error : CheckMqttConfig(*loaded.config)) {
            errors.push_back(error);
        }
        const std::vector<std::string> console = console::CheckConsoleConfig(*loaded.config);
        errors.insert(errors.end(), console.begin(), console.end());
    }
    for (const std::string& error : errors) {
        std::cerr << "talvexd: " << error << "\n";
    }
    if (!loaded.config || !errors.empty()) {
        return kExitConfig;
    }
    // Returns before the service is constructed, so a check starts nothing.
    if (!checkPath.empty()) {
        std::cout << checkPath << ": configuration good, " << loaded.config->portals.size()
                  << " portals\n";
        return 0;
    }

    GatewayService service(loaded.config);
    GatewayFront front(service);
    console::WebConsole webConsole(*loaded.config, front.Sources(), front.Commands(), front.Bell());
    // AddRoutes calls the lambda before it returns, so capturing by reference is enough. It has to
    // come before front.Start(), after which requests may be answered.
    front.Server().AddRoutes("/console",
                             [&](httplib::Server& server) { webConsole.Register(server); });
    front.Start();
    const std::unique_ptr<MqttSession> mqtt = StartMqtt(service, front.Commands());
    // Blocks this thread until the service ends; the HTTP server answers on its own threads
    // meanwhile. The MQTT session may be null, hence the test before its stop.
    service.Run();
    if (mqtt) {
        mqtt->Stop();
    }
    LogLine("stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // First of all: a stop asked for while the store opens waits in the
    // signal queue and is honoured once the loop runs.
    talvex::gateway::BlockSignals();
    // Catching here turns a failure into one log line and a defined exit status, where an
    // exception leaving main would call std::terminate.
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        talvex::gateway::LogLine(std::string("stopped: ") + error.what());
    } catch (...) {
        talvex::gateway::LogLine("stopped: an unknown failure");
    }
    return kExitSoftware;
}
