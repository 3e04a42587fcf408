// The printer that --json chooses.
#pragma once

#include <memory>

#include "spy/output_queue.h"
#include "spy/time_base.h"
#include "spy/traffic_record.h"

namespace talvex::spy {

std::unique_ptr<TrafficSink> MakePrinter(bool json, OutputQueue& out, TimeBase base);

}  // namespace talvex::spy
