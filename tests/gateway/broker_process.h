// A Mosquitto broker run by a test: its own config file and persistence in
// the test's directory, a free loopback port, stopped by its PID. It can be
// stopped and started again on the same port, as a broker outage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "child_process.h"

namespace talvex::gateway::testing {

class BrokerProcess {
public:
    // The config lines after the listener line for `port`: authentication,
    // TLS, ACL, bridges. The default allows anonymous clients.
    using Settings = std::function<std::string(std::uint16_t port)>;

    // Starts the broker and waits until it says it runs; throws
    // std::runtime_error when it does not.
    BrokerProcess(std::filesystem::path directory, Settings settings = {});
    BrokerProcess(const BrokerProcess&) = delete;
    BrokerProcess& operator=(const BrokerProcess&) = delete;

    std::uint16_t Port() const { return port_; }

    // Stops it with `signal`; SIGTERM lets it save its persistence file.
    void Stop(int signal = SIGTERM);
    // Starts it again on the same port with the same config.
    void Start();
    bool Running() const { return process_ != nullptr; }

    // The broker's log so far, of every start.
    std::string Log() const;

private:
    bool Launch();

    std::filesystem::path directory_;
    Settings settings_;
    std::uint16_t port_ = 0;
    std::unique_ptr<tools::ChildProcess> process_;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
std::uint16_t FreeLoopbackPort();

}  // namespace talvex::gateway::testing
