// The decoders of every open session, keyed by session number, with their
// gap deadlines in order, so that time passing costs only the sessions
// whose deadline came.
#pragma once

#include <map>
#include <set>
#include <span>
#include <utility>

#include "common/deadline.h"
#include "spy/traffic_decoder.h"

namespace talvex::spy {

class SessionDecoders {
public:
    SessionDecoders(TrafficSink& sink, Clock::duration gap) : sink_(sink), gap_(gap) {}

    void Passed(int session,
                Direction direction,
                std::span<const std::uint8_t> bytes,
                Clock::time_point now);
    void End(int session, Clock::time_point now);
    // Ends every open session.
    void EndAll(Clock::time_point now);

    // Gives up what waited longer than the gap, in the order it was due.
    void Tick(Clock::time_point now);
    tools::Deadline NextDeadline() const;

private:
    TrafficDecoder& DecoderOf(int session);
    // Files the session's deadline anew after its decoder changed.
    void Refile(int session, const TrafficDecoder& decoder);

    TrafficSink& sink_;
    Clock::duration gap_;
    std::map<int, TrafficDecoder> decoders_;
    std::map<int, Clock::time_point> filed_;
    std::set<std::pair<Clock::time_point, int>> deadlines_;
};

}  // namespace talvex::spy
