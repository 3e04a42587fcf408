// Where the relays hand what they forward: the raw log and the capture,
// which keep every byte, and the decoder thread, which shows it. Forwarding
// waits on none of them; the relays only stop reading while a record file
// is Backlogged().
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "spy/decode_thread.h"
#include "spy/traffic_recorder.h"

namespace talvex::spy {

struct TrafficTaps {
    std::vector<TrafficRecorder*> recorders;  // --log, --pcap
    DecodeThread* decoder = nullptr;

    void Event(SpyEvent event) const { decoder->Event(std::move(event)); }
    bool Backlogged() const
    {
        return std::any_of(recorders.begin(), recorders.end(),
                           [](const TrafficRecorder* r) { return r->Backlogged(); });
    }
};

// The traffic of one session, on its way to every tap.
class SessionTraffic {
public:
    SessionTraffic(int session, const TrafficTaps& taps) : session_(session), taps_(taps) {}

    int Session() const { return session_; }

    void Passed(Direction direction, std::span<const std::uint8_t> bytes, Clock::time_point now)
    {
        for (TrafficRecorder* recorder : taps_.recorders) {
            recorder->Bytes(session_, direction, bytes, now);
        }
        taps_.decoder->Passed(session_, direction, bytes, now);
    }

    void End(Clock::time_point now)
    {
        for (TrafficRecorder* recorder : taps_.recorders) {
            recorder->End(session_, now);
        }
        taps_.decoder->End(session_, now);
    }

private:
    int session_;
    const TrafficTaps& taps_;
};

}  // namespace talvex::spy
