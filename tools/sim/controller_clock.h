// The controller's clock: it runs from the moment it was last set. Its six
// bytes are year - 2000, month, day, hour, minute, second, in binary.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace talvex::sim {

using ClockBytes = std::array<std::uint8_t, 6>;

class ControllerClock {
public:
    using Clock = std::chrono::steady_clock;

    // Starts at the local time of the machine.
    explicit ControllerClock(Clock::time_point now);

    ClockBytes Read(Clock::time_point now) const;

    // Sets the clock; false, leaving it as it was, when the bytes are not a
    // valid date and time.
    bool Set(const ClockBytes& bytes, Clock::time_point now);

private:
    std::chrono::sys_seconds setTo_;
    Clock::time_point setAt_;
};

}  // namespace talvex::sim
