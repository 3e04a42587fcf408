// Makes records of the traffic of one session: cuts each direction into
// frames, pairs each reply with the request it answers, and gives up bytes
// that no frame completes once the line has been quiet for the gap, the
// host has sent again, or the session ended.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "spy/direction.h"
#include "spy/frame_splitter.h"
#include "spy/traffic_record.h"

namespace talvex::spy {

class TrafficDecoder {
public:
    TrafficDecoder(int session, TrafficSink& sink, Clock::duration gap);

    // Bytes that passed in `direction` at `now`.
    void Passed(Direction direction, std::span<const std::uint8_t> bytes, Clock::time_point now);

    // Gives up bytes that have waited longer than the gap.
    void Tick(Clock::time_point now);

    // The session ended: gives up every byte held.
    void End(Clock::time_point now);

    // When Tick next has something to give up, if ever.
    std::optional<Clock::time_point> Deadline() const;

private:
    struct Side {
        FrameSplitter splitter;
        Clock::time_point lastByte{};
    };

    Side& SideOf(Direction direction);
    void Flush(Direction direction, const std::string& why, Clock::time_point now);
    void Report(Direction direction, std::vector<Segment>& segments, Clock::time_point now);

    int session_;
    TrafficSink& sink_;
    Clock::duration gap_;
    Side toController_;
    Side toHost_;
    // The latest request not yet answered, and when it passed.
    std::vector<std::uint8_t> request_;
    Clock::time_point requestTime_{};
};

}  // namespace talvex::spy
