// What a talvex-sim run with -v says it did: the messages it handed out (a
// whole reply with a good CRC to a message request) and the ones the host
// acknowledged, read from its stderr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talvex::gateway {

using Frame = std::vector<std::uint8_t>;

struct SimTraffic {
    std::vector<Frame> handedOut;     // in the order sent, repeats included
    std::vector<Frame> acknowledged;  // the message each acknowledgement removed
    // The latest good replies to both message requests said "queue empty".
    bool drained = false;
};

// Reads the log of controller `station` (1 for the first).
SimTraffic ReadSimTraffic(const std::string& log, int station = 1);

}  // namespace talvex::gateway
