// Records and events as lines for people:
//   2026-03-14 09:26:53.123456 #1 host>ctl 05 00 47 35 36 | identity | CRC good
//   2026-03-14 09:26:53.124001 #1 ctl>host 08 01 00 01 04 02 D2 7F | reply to identity |
//       address 0x01 status 0x00 info 01 04 02 | CRC good | 0.62 ms after the request
// Events of the spy itself ("listening ...", "ready") stand alone on their line.
#pragma once

#include "spy/output_queue.h"
#include "spy/time_base.h"
#include "spy/traffic_record.h"

namespace talvex::spy {

class TextPrinter : public TrafficSink {
public:
    TextPrinter(OutputQueue& out, TimeBase base) : out_(out), base_(base) {}

    void Record(const TrafficRecord& record) override;
    void Event(const SpyEvent& event) override;

private:
    OutputQueue& out_;
    TimeBase base_;
};

}  // namespace talvex::spy
