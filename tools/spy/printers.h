// The two printers of records and events, each line handed to the output
// output: text for people, or with --json one JSON object a line for scripts.
#pragma once

#include <memory>

#include "spy/line_output.h"
#include "spy/time_base.h"
#include "spy/traffic_record.h"

namespace talvex::spy {

// Where a printer's lines go and how it tells the time.
class LinePrinter : public TrafficSink {
public:
    LinePrinter(LineOutput& out, TimeBase base) : out_(out), base_(base) {}

protected:
    LineOutput& out_;
    TimeBase base_;
};

// Records and events as lines for people:
//   2026-03-14T09:26:53.123456 #1 host>ctl 05 00 47 35 36 | identity | address 0x00 |
//       CRC good
//   2026-03-14T09:26:53.124001 #1 ctl>host 08 01 00 01 04 02 C2 3C | reply to identity |
//       address 0x01 status 0x00 info 01 04 02 | CRC good | 0.62 ms after the request
// Events of the spy itself ("listening ...", "ready") stand alone on their line.
// Each line is one line: the continuations above are for this comment only.
class TextPrinter final : public LinePrinter {
public:
    using LinePrinter::LinePrinter;

    void Record(const TrafficRecord& record) override;
    void Event(const SpyEvent& event) override;
};

// Records and events as one JSON object a line, for scripts:
//   {"time":"2026-03-14T08:26:53.124001Z","session":1,"direction":"to_host",
//    "hex":"08 01 00 01 04 02 C2 3C","frame":true,"crc_ok":true,"address":1,
//    "command":"G","name":"reply to identity","status":0,
//    "fields":{"info":"01 04 02"},"since_request_ms":0.62}
// Bytes that are no frame have "frame":false and a "reason"; events have
// "event" and "detail".
class JsonPrinter final : public LinePrinter {
public:
    using LinePrinter::LinePrinter;

    void Record(const TrafficRecord& record) override;
    void Event(const SpyEvent& event) override;
};

std::unique_ptr<TrafficSink> MakePrinter(bool json, LineOutput& out, TimeBase base);

}  // namespace talvex::spy
