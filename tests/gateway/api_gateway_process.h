// talvexd run by a test on its own configuration in the test's folder, with
// the HTTP API on a free loopback port read from its "listening http" line,
// and a client for that API.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "child_process.h"

namespace talvex::gateway {

class ApiGatewayProcess {
public:
    // Writes `config` to `folder`/talvexd.toml, starts talvexd on it and
    // waits for its HTTP API; throws std::runtime_error when it does not come.
    ApiGatewayProcess(const std::filesystem::path& folder, const std::string& config);

    int Port() const { return port_; }
    httplib::Client& Client() { return *client_; }
    // GET `path` as JSON; an empty object when there is no answer.
    nlohmann::json Get(const std::string& path);
    int Stop(int signal = SIGTERM) { return process_->Stop(signal); }
    std::string Stderr() const { return process_->Stderr(); }
    int Pid() const { return process_->Pid(); }

private:
    std::unique_ptr<tools::ChildProcess> process_;
    int port_ = 0;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace talvex::gateway
