// A file format that records every chunk forwarded (the raw log, the pcap
// capture), written through a FileWriter.
#pragma once

#include <cstdint>
#include <span>

#include "spy/direction.h"
#include "spy/file_writer.h"

namespace talvex::spy {

class TrafficRecorder {
public:
    explicit TrafficRecorder(FileWriter& file) : file_(file) {}
    virtual ~TrafficRecorder() = default;
    TrafficRecorder(const TrafficRecorder&) = delete;
    TrafficRecorder& operator=(const TrafficRecorder&) = delete;

    virtual void Bytes(int session,
                       Direction direction,
                       std::span<const std::uint8_t> bytes,
                       Clock::time_point time) = 0;
    virtual void End(int session, Clock::time_point time) = 0;

    // The file lags far behind: the relays stop reading until it caught up.
    bool Backlogged() const { return file_.Backlogged(); }

protected:
    FileWriter& file_;
};

}  // namespace talvex::spy
