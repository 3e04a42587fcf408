// talvex-sim run by a test: started with the test's options, its controllers
// read from the lines it prints, stopped with SIGTERM by its PID.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "sim_station.h"

namespace talvex::tools {

class SimProcess {
public:
    // Starts the simulator and waits for its "ready" line; throws
    // std::runtime_error when it does not come.
    explicit SimProcess(const std::vector<std::string>& args,
                        ChildProcess::StderrTo stderrTo = ChildProcess::StderrTo::kFile);

    const std::vector<SimStation>& Stations() const { return stations_; }
    // The first station on that medium.
    const SimStation& First(const std::string& medium) const;

    int Stop(int signal = SIGTERM) { return process_.Stop(signal); }
    std::string Stderr() const { return process_.Stderr(); }
    ChildProcess& Process() { return process_; }

private:
    ChildProcess process_;
    std::vector<SimStation> stations_;
};

}  // namespace talvex::tools
