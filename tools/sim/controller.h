// One controller: answers command frames from its state, and runs the
// portal's traffic, queueing its messages or, in the active mode, handing
// them out as frames to send at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/controller_clock.h"
#include "sim/controller_state.h"
#include "sim/frame_reader.h"
#include "sim/message_queues.h"
#include "sim/portal_messages.h"
#include "sim/scenario.h"

namespace talvex::sim {

// Status byte of a reply to 'C' or 'L' when the queue is empty: code 1 for
// readers of the code, flag 1 for readers that see only the flags.
inline constexpr std::uint8_t kStatusNoMessage = 0x11;
// Status byte of a reply to a value the controller cannot take.
inline constexpr std::uint8_t kStatusInvalidValue = 0x02;

struct ControllerSetup {
    std::uint8_t address;
    std::array<std::uint8_t, 3> info;
    bool readerConnected;
    std::uint32_t seed;
};

struct Answer {
    std::optional<std::vector<std::uint8_t>> reply;  // none for 'A' and for rejected frames
    std::string rejection;                           // why a frame gets no reply
    std::string change;                              // what the command changed
};

class Controller {
public:
    using Clock = std::chrono::steady_clock;

    Controller(const ControllerSetup& setup, Clock::time_point now);

    Answer Handle(const CommandFrame& frame, Clock::time_point now);

    // Runs the next pass through the portal. In the active mode its messages
    // come back as frames to send; otherwise they are queued and nothing
    // comes back.
    std::vector<std::vector<std::uint8_t>> RunPass(Clock::time_point now);

private:
    Answer Reply(std::span<const std::uint8_t> data,
                 std::uint8_t status = 0x00,
                 std::string change = {}) const;
    Answer Changed(std::string change) const;
    Answer Respond(const CommandFrame& frame, Clock::time_point now);
    Answer MessageReply(MessageKind kind);
    void Count(const Pass& pass, bool entering, const PassMessages& messages);

    ControllerState state_;
    ControllerClock clock_;
    MessageQueues queues_;
    Scenario scenario_;
};

}  // namespace talvex::sim
