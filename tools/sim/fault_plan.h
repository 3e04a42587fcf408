// The faults that replies suffer on their way to the host: a chosen status
// byte per command, and for the selected replies delay, splitting, noise in
// front, a corrupted CRC or no reply at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace talvex::sim {

struct FaultOptions {
    std::chrono::milliseconds delay{0};
    std::size_t splitBytes = 0;  // 0 sends a reply whole
    std::chrono::milliseconds splitPause{20};
    std::size_t noiseBytes = 0;
    bool corruptCrc = false;
    bool drop = false;
    // The faults above hit every `every`-th reply to the commands in `commands`
    // (all commands when empty).
    unsigned every = 1;
    std::set<std::uint8_t> commands;
    // Replaces the status byte of every reply to the command.
    std::map<std::uint8_t, std::uint8_t> statusFor;
};

struct TimedBytes {
    std::chrono::milliseconds after;
    std::vector<std::uint8_t> bytes;
};

class FaultPlan {
public:
    FaultPlan(FaultOptions options, std::uint32_t seed);

    // The pieces in which the reply to `command` goes out, each `after` the
    // reply is ready, in order; none when the reply is dropped.
    std::vector<TimedBytes> Shape(std::uint8_t command, std::vector<std::uint8_t> reply);

private:
    bool Selected(std::uint8_t command);

    FaultOptions options_;
    std::mt19937 random_;
    unsigned selectedCount_ = 0;
};

}  // namespace talvex::sim
