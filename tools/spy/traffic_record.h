// What the spy reports: the pieces of traffic it made out, and what
// happened to the connections.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/frame_description.h"
#include "spy/direction.h"

namespace talvex::spy {

struct TrafficRecord {
    Clock::time_point time;  // when its last byte passed
    int session = 0;
    Direction direction = Direction::kToController;
    std::vector<std::uint8_t> bytes;
    // A frame, with or without a good CRC; none for bytes that are no frame.
    std::optional<tools::FrameDescription> frame;
    std::string reason;  // why the bytes are no frame
    // For a reply: the time since the request it answers went through.
    std::optional<Clock::duration> sinceRequest;
};

struct SpyEvent {
    Clock::time_point time;
    int session = 0;   // 0 for events of the spy itself
    std::string what;  // "listening", "ready", "connected", "host closed", ...
    std::string detail;
};

// Where records and events go: the text or the JSON printer.
class TrafficSink {
public:
    virtual ~TrafficSink() = default;
    virtual void Record(const TrafficRecord& record) = 0;
    virtual void Event(const SpyEvent& event) = 0;
};

}  // namespace talvex::spy
