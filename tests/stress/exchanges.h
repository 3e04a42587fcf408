// The exchanges that the stress tests repeat on links to talvex-sim, with
// what a right answer holds: the simulator's information bytes, the mode
// sent, the work parameters that the link last sent.
#pragma once

#include <array>
#include <cstdint>

#include "sim_process.h"

namespace talvex::stress {

// One exchange each, in the order a round makes them.
enum class Exchange { kInfo, kSetWork, kConfig, kGetWork, kStatistics, kMode };
inline constexpr std::array kRound{Exchange::kInfo,    Exchange::kSetWork,    Exchange::kConfig,
                                   Exchange::kGetWork, Exchange::kStatistics, Exchange::kMode};

// The command byte each exchange sends.
std::uint8_t CommandOf(Exchange exchange);

struct Outcome {
    int result;
    // RESULT_OK with the fields a right reply holds, or a failure that wrote
    // no out-parameter.
    bool consistent;
};

// A link opened through the library to one of the simulator's controllers.
class SimLink {
public:
    explicit SimLink(tools::SimStation station);
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;
    ~SimLink();

    // The open call's result; an open link is closed first.
    int Open();
    void Close();
    bool IsOpen() const { return handle_ > 0; }
    bool Serial() const { return station_.medium == "pty"; }

    Outcome Run(Exchange exchange);
    // GetActiveData once: hands over whatever is waiting.
    int Drain();

private:
    tools::SimStation station_;
    int handle_ = -1;
    unsigned char address_ = 0x00;
    std::uint8_t step_ = 0;
    std::array<unsigned char, 4> work_{};
};

// The simulator's arguments for `tcp` controllers on 127.0.0.1, 127.0.0.2,
// ... (one link per address text) and `ptys` pseudo-terminals.
std::vector<std::string> StationArgs(int tcp, int ptys);

}  // namespace talvex::stress
