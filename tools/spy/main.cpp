// talvex-spy: shows the traffic between a host program and a portal
// controller, over TCP or a serial line, while it forwards every byte.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "common/stop_signals.h"
#include "spy/output_queue.h"
#include "spy/printers.h"
#include "spy/raw_log.h"
#include "spy/replay.h"
#include "spy/serial_relay.h"
#include "spy/spy_options.h"
#include "spy/tcp_relay.h"

namespace talvex::spy {
namespace {

template <class Relay>
int RunRelay(const SpyOptions& options, TrafficSink& sink, RawLog* log, int stopFd)
{
    Relay relay(options, sink, log);
    std::string error;
    if (!relay.Open(&error)) {
        std::cerr << "talvex-spy: " << error << "\n";
        return 1;
    }
    sink.Event({Clock::now(), 0, "ready", ""});
    relay.Run(stopFd);
    return 0;
}

int Live(const SpyOptions& options)
{
    // Before the output thread starts, so that it too keeps the signals blocked.
    const tools::UniqueFd stop = tools::WatchStopSignals();
    if (!stop.Valid()) {
        std::perror("talvex-spy: signalfd");
        return 1;
    }
    tools::UniqueFd logFile;
    if (!options.log.empty()) {
        logFile = tools::UniqueFd(
            open(options.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!logFile.Valid()) {
            std::perror(("talvex-spy: " + options.log).c_str());
            return 1;
        }
    }
    const TimeBase base = TimeBase::Now();
    OutputQueue out(STDOUT_FILENO, logFile.Get());
    const std::unique_ptr<RawLog> log =
        logFile.Valid() ? std::make_unique<RawLog>(out, base) : nullptr;
    const std::unique_ptr<TrafficSink> sink = MakePrinter(options.json, out, base);
    return options.listen ? RunRelay<TcpRelay>(options, *sink, log.get(), stop.Get())
                          : RunRelay<SerialRelay>(options, *sink, log.get(), stop.Get());
}

}  // namespace
}  // namespace talvex::spy

int main(int argc, char** argv)
{
    talvex::spy::SpyOptions options;
    if (const std::optional<int> status = talvex::spy::ParseSpyOptions(argc, argv, options)) {
        return *status;
    }
    return options.replay.empty() ? talvex::spy::Live(options) : talvex::spy::Replay(options);
}
