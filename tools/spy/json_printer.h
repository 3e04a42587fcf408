// Records and events as one JSON object a line, for scripts:
//   {"time":"2026-03-14T09:26:53.124001","session":1,"direction":"to_host",
//    "hex":"08 01 00 01 04 02 D2 7F","frame":true,"crc_ok":true,"address":1,
//    "command":"G","name":"reply to identity","status":0,
//    "fields":{"info":"01 04 02"},"since_request_ms":0.62}
// Bytes that are no frame have "frame":false and a "reason"; events have
// "event" and "detail".
#pragma once

#include "spy/output_queue.h"
#include "spy/time_base.h"
#include "spy/traffic_record.h"

namespace talvex::spy {

class JsonPrinter : public TrafficSink {
public:
    JsonPrinter(OutputQueue& out, TimeBase base) : out_(out), base_(base) {}

    void Record(const TrafficRecord& record) override;
    void Event(const SpyEvent& event) override;

private:
    OutputQueue& out_;
    TimeBase base_;
};

}  // namespace talvex::spy
