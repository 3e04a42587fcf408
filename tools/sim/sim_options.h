// The simulator's command line.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/tcp_endpoint.h"
#include "sim/fault_plan.h"

namespace talvex::sim {

using tools::TcpEndpoint;

struct SimOptions {
    std::vector<TcpEndpoint> tcp;
    unsigned ptyCount = 0;
    std::vector<std::string> links;  // the n-th names the n-th pty
    std::uint8_t address = 0x01;
    std::array<std::uint8_t, 3> info{0x01, 0x04, 0x02};
    bool readerDisconnected = false;
    std::uint32_t seed = 1;
    unsigned backlog = 6;
    std::chrono::milliseconds interval{2000};
    FaultOptions faults;
    unsigned closeAfter = 0;  // 0 never closes
    bool verbose = false;
};

// Fills `options` from the command line. Returns an exit status when the
// program is to stop instead of running (after --help, or on an error).
std::optional<int> ParseSimOptions(int argc, char** argv, SimOptions& options);

}  // namespace talvex::sim
