/*
 * Starts talvexd on a configuration written for the test and connects an HTTP client to it. The
 * constructor returns only once the process has printed where it listens, so Get and Client can be
 * used straight away.
 */
#include "api_gateway_process.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace talvex::gateway {

ApiGatewayProcess::ApiGatewayProcess(const std::filesystem::path& folder, const std::string& config)
{
    const std::filesystem::path path = folder / "talvexd.toml";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // talvexd starts.
    std::ofstream(path) << config;
    process_ = std::make_unique<tools::ChildProcess>(TALVEXD_PATH,
                                                     std::vector<std::string>{"--config", path});
    while (const auto line = process_->ReadLine(std::chrono::seconds(20))) {
        std::istringstream words(*line);
        std::string listening;
        std::string medium;
        std::string host;
        if (words >> listening >> medium >> host >> port_ && listening == "listening" &&
            medium == "http") {
            client_ = std::make_unique<httplib::Client>(host, port_);
            client_->set_read_timeout(30, 0);
            return;
        }
    }
    throw std::runtime_error("talvexd did not start its HTTP API: " + process_->Stderr());
}

nlohmann::json ApiGatewayProcess::Get(const std::string& path)
{
    const httplib::Result result = client_->Get(path);
    if (!result) {
        return nlohmann::json::object();
    }
    // With exceptions off, a body that is not JSON gives a discarded value instead of a throw.
    return nlohmann::json::parse(result->body, nullptr, false);
}

}  // namespace talvex::gateway
