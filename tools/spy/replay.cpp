#include "spy/replay.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <memory>

#include "spy/output_queue.h"
#include "spy/printers.h"
#include "spy/raw_log.h"
#include "spy/traffic_decoder.h"

namespace talvex::spy {

int Replay(const SpyOptions& options)
{
    std::ifstream file(options.replay);
    std::string line;
    std::optional<std::chrono::system_clock::time_point> wallStart;
    while (!wallStart && std::getline(file, line)) {
        wallStart = ParseLogStart(line);
    }
    if (!wallStart) {
        std::cerr << "talvex-spy: " << options.replay << " is no raw log of talvex-spy\n";
        return 1;
    }
    // The log's times count from its start; so do these.
    const TimeBase base(Clock::time_point{}, *wallStart);
    OutputQueue out(STDOUT_FILENO, -1);
    const std::unique_ptr<TrafficSink> sink = MakePrinter(options.json, out, base);
    std::map<int, TrafficDecoder> decoders;
    Clock::time_point last{};
    while (std::getline(file, line)) {
        const std::optional<LogEntry> entry = ParseLogLine(line);
        if (!entry) {
            continue;
        }
        last = Clock::time_point{} + entry->offset;
        for (auto& [session, decoder] : decoders) {
            decoder.Tick(last);
        }
        auto found = decoders.find(entry->session);
        if (found == decoders.end()) {
            found = decoders.try_emplace(entry->session, entry->session, *sink, options.gap).first;
        }
        if (entry->end) {
            found->second.End(last);
            decoders.erase(found);
        } else {
            found->second.Passed(entry->direction, entry->bytes, last);
        }
    }
    for (auto& [session, decoder] : decoders) {
        decoder.End(last);
    }
    return 0;
}

}  // namespace talvex::spy
