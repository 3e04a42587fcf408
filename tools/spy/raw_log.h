// The raw log of --log, for a later --replay: every chunk as it passed,
// one line each, after a header with the wall-clock start:
//   # talvex-spy raw log
//   # start 1773480413.123456
//   0.512345 1 > 05 00 47 35 36
//   0.512900 1 < 08 01 00 01 04 02 D2 7F
//   3.000000 1 end
// Seconds since the start (monotonic), the session, ">" host to
// controller or "<" controller to host, and the bytes in hex; "end" when
// the session ended. Lines starting with # are comments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "spy/direction.h"
#include "spy/time_base.h"
#include "spy/traffic_recorder.h"

namespace talvex::spy {

class RawLog final : public TrafficRecorder {
public:
    // Queues the header at once.
    RawLog(FileWriter& file, TimeBase base);

    void Bytes(int session,
               Direction direction,
               std::span<const std::uint8_t> bytes,
               Clock::time_point time) override;
    void End(int session, Clock::time_point time) override;

private:
    std::string Prefix(int session, Clock::time_point time) const;
    void Line(std::string line);

    TimeBase base_;
};

struct LogEntry {
    Clock::duration offset{};  // since the start
    int session = 0;
    bool end = false;
    Direction direction = Direction::kToController;
    std::vector<std::uint8_t> bytes;
};

// One line of a raw log; nothing for a comment or a line that is none.
std::optional<LogEntry> ParseLogLine(const std::string& line);

// The start of the header's "# start" line, if `line` is that line.
std::optional<std::chrono::system_clock::time_point> ParseLogStart(const std::string& line);

}  // namespace talvex::spy
