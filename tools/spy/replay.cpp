/*
 * Decodes a recorded log by driving the decoders with the log's own times instead of a clock. The
 * start line must be found first, because the printer needs the wall-clock start. After it, each
 * entry moves the time on and then goes to the decoders, which report to the printer.
 */
#include "spy/replay.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "spy/line_output.h"
#include "spy/printers.h"
#include "spy/raw_log.h"
#include "spy/session_decoders.h"

namespace talvex::spy {

int Replay(const SpyOptions& options)
{
    std::ifstream file(options.replay);
    if (!file) {
        std::cerr << "talvex-spy: cannot open " << options.replay << ": " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    std::string line;
    std::optional<std::chrono::system_clock::time_point> wallStart;
    while (!wallStart && std::getline(file, line)) {
        wallStart = ParseLogStart(line);
    }
    if (!wallStart) {
        std::cerr << "talvex-spy: " << options.replay << " is no raw log of talvex-spy\n";
        return 1;
    }
    // The log's times count from its start; so do these. Offline, nothing
    // is dropped: the output waits for its reader.
    const TimeBase base(Clock::time_point{}, *wallStart);
    DirectOutput out(STDOUT_FILENO);
    const std::unique_ptr<TrafficSink> sink = MakePrinter(options.json, out, base);
    SessionDecoders decoders(*sink, options.gap);
    Clock::time_point last{};
    // Closed() is asked before each read, so a reader that went away ends the loop early.
    while (!out.Closed() && std::getline(file, line)) {
        const std::optional<LogEntry> entry = ParseLogLine(line);
        if (!entry) {
            continue;
        }
        last = Clock::time_point{} + entry->offset;
        decoders.Tick(last);
        if (entry->end) {
            decoders.End(entry->session, last);
        } else {
            decoders.Passed(entry->session, entry->direction, entry->bytes, last);
        }
    }
    // Sessions without an "end" line are ended at the time of the last entry, or at zero if there
    // was none.
    decoders.EndAll(last);
    return 0;
}

}  // namespace talvex::spy
