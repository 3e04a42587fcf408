// talvex-spy run by a test with --json: started with the test's options,
// its listening line read, its records read line by line, stopped with
// SIGTERM by its PID.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "sim_process.h"

namespace talvex::tools {

class SpyProcess {
public:
    // Starts the spy with --json and `args`, waits for its "ready" event;
    // throws std::runtime_error when it does not come.
    explicit SpyProcess(const std::vector<std::string>& args);

    // Where a host reaches the spy: a TCP station or a pty station.
    const SimStation& Station() const { return station_; }

    // Records and events up to and including the first that `done` accepts;
    // fails the test when none comes within a few seconds.
    std::vector<nlohmann::json> ReadUntil(const std::function<bool(const nlohmann::json&)>& done);

    // Every line printed so far that has come within `quiet` of the one before.
    std::vector<nlohmann::json> ReadAvailable(std::chrono::milliseconds quiet);

    int Stop() { return process_.Stop(); }
    std::string Stderr() const { return process_.Stderr(); }
    ChildProcess& Process() { return process_; }

private:
    ChildProcess process_;
    SimStation station_;
};

// Accepts the record of a frame that passed towards `direction` ("to_host"
// or "to_controller") with that name.
std::function<bool(const nlohmann::json&)> FrameNamed(const std::string& direction,
                                                      const std::string& name);
// Accepts the event `what`.
std::function<bool(const nlohmann::json&)> EventNamed(const std::string& what);

}  // namespace talvex::tools
