// Reconnect delays: doubled after every failed open up to a cap, each one
// drawn at random from its upper half so that portals that failed together
// do not retry together.
#pragma once

#include <chrono>
#include <cstdint>

namespace talvex::gateway {

class Backoff {
public:
    Backoff(std::chrono::milliseconds initial, std::chrono::milliseconds max, std::uint32_t seed);

    // The wait before the next attempt; each call doubles the next one.
    std::chrono::milliseconds Next();
    // After a successful open.
    void Reset();

private:
    std::chrono::milliseconds initial_;
    std::chrono::milliseconds max_;
    std::chrono::milliseconds current_;
    std::uint32_t state_;
};

}  // namespace talvex::gateway
