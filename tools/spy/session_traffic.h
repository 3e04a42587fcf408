// Where the relays hand what they forward: the raw log and the capture,
// which keep every byte, and the decoder thread, which shows it. Forwarding
// waits on none of them; the relays only stop reading while a record file
// is Backlogged().
#pragma once

#include <span>

#include "spy/decode_thread.h"
#include "spy/pcap_writer.h"
#include "spy/raw_log.h"

namespace talvex::spy {

struct TrafficTaps {
    RawLog* log = nullptr;       // with --log
    PcapWriter* pcap = nullptr;  // with --pcap
    DecodeThread* decoder = nullptr;

    void Event(SpyEvent event) const { decoder->Event(std::move(event)); }
    bool Backlogged() const
    {
        return (log != nullptr && log->Backlogged()) || (pcap != nullptr && pcap->Backlogged());
    }
};

// The traffic of one session, on its way to every tap.
class SessionTraffic {
public:
    SessionTraffic(int session, const TrafficTaps& taps) : session_(session), taps_(taps) {}

    int Session() const { return session_; }

    void Passed(Direction direction, std::span<const std::uint8_t> bytes, Clock::time_point now)
    {
        if (taps_.log != nullptr) {
            taps_.log->Bytes(session_, direction, bytes, now);
        }
        if (taps_.pcap != nullptr) {
            taps_.pcap->Bytes(session_, direction, bytes, now);
        }
        taps_.decoder->Passed(session_, direction, bytes, now);
    }

    void End(Clock::time_point now)
    {
        if (taps_.log != nullptr) {
            taps_.log->End(session_, now);
        }
        if (taps_.pcap != nullptr) {
            taps_.pcap->End(session_, now);
        }
        taps_.decoder->End(session_, now);
    }

private:
    int session_;
    const TrafficTaps& taps_;
};

}  // namespace talvex::spy
