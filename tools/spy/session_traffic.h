// Everything that happens to the bytes of one session once they are
// forwarded: the raw log line, then the records.
#pragma once

#include <optional>
#include <span>

#include "spy/raw_log.h"
#include "spy/traffic_decoder.h"

namespace talvex::spy {

class SessionTraffic {
public:
    // `log` may be null.
    SessionTraffic(int session, TrafficSink& sink, RawLog* log, Clock::duration gap)
        : session_(session), log_(log), decoder_(session, sink, gap)
    {
    }

    int Session() const { return session_; }

    void Passed(Direction direction, std::span<const std::uint8_t> bytes, Clock::time_point now)
    {
        if (log_ != nullptr) {
            log_->Bytes(session_, direction, bytes, now);
        }
        decoder_.Passed(direction, bytes, now);
    }

    void Tick(Clock::time_point now) { decoder_.Tick(now); }

    void End(Clock::time_point now)
    {
        if (log_ != nullptr) {
            log_->End(session_, now);
        }
        decoder_.End(now);
    }

    std::optional<Clock::time_point> Deadline() const { return decoder_.Deadline(); }

private:
    int session_;
    RawLog* log_;
    TrafficDecoder decoder_;
};

}  // namespace talvex::spy
