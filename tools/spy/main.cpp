// talvex-spy: shows the traffic between a host program and a portal
// controller, over TCP or a serial line, while it forwards every byte.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/poller.h"
#include "common/stop_signals.h"
#include "spy/decode_thread.h"
#include "spy/file_writer.h"
#include "spy/line_output.h"
#include "spy/pcap_writer.h"
#include "spy/printers.h"
#include "spy/raw_log.h"
#include "spy/replay.h"
#include "spy/serial_relay.h"
#include "spy/spy_options.h"
#include "spy/tcp_relay.h"

namespace talvex::spy {
namespace {

// A record file (the raw log, the capture) that fails stops the spy: it is
// the record, and running on without it would pass for recording.
class RecordFiles {
public:
    // The failure callback of each FileWriter from Open captures `this`, so this object, the
    // poller and `status` must outlive the writers. Live declares the writers after all three, so
    // they are destroyed first.
    RecordFiles(tools::Poller& poller, int& status) : poller_(poller), status_(status) {}

    // Nullptr, with the reason on stderr, when `path` cannot be opened.
    std::unique_ptr<FileWriter> Open(const std::string& path)
    {
        // O_TRUNC empties an existing file at once, so an earlier recording at the same path is
        // gone even if the spy then fails to start.
        tools::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd.Valid()) {
            std::cerr << "talvex-spy: cannot open " << path << ": " << std::strerror(errno) << "\n";
            return nullptr;
        }
        return std::make_unique<FileWriter>(std::move(fd), path, [this](const std::string& why) {
            std::cerr << "talvex-spy: " << why << "; stopping\n";
            // The status is set before Stop in one posted task, so RunRelay, which reads it after
            // Run returns, finds 1 rather than 0.
            poller_.Post([this] {
                status_ = 1;
                poller_.Stop();
            });
        });
    }

private:
    tools::Poller& poller_;
    int& status_;
};

// Runs one relay until the poller stops. "ready" is sent only once Open has succeeded, and the
// relay is destroyed on return, while the taps and the poller it was given still exist.
template <class Relay>
int RunRelay(const SpyOptions& options, const TrafficTaps& taps, tools::Poller& poller, int& status)
{
    Relay relay(options, taps, poller);
    std::string error;
    if (!relay.Open(&error)) {
        std::cerr << "talvex-spy: " << error << "\n";
        return 1;
    }
    taps.Event({Clock::now(), 0, "ready", ""});
    if (!poller.Run()) {
        taps.Event({Clock::now(), 0, "stopped", std::string("poll: ") + std::strerror(errno)});
        return 1;
    }
    // `if constexpr` drops this check for TcpRelay, which therefore needs no Failed().
    if constexpr (std::is_same_v<Relay, SerialRelay>) {
        if (relay.Failed()) {
            return 1;
        }
    }
    return status;
}

// Builds the chain from the back: output, printer, recorders, decoder, then the relay that feeds
// them. Destruction runs the other way, so what holds a reference goes before what it refers to;
// keep the declarations in this order.
int Live(const SpyOptions& options)
{
    // Before any thread starts, so that every thread keeps the signals blocked.
    const tools::UniqueFd stop = tools::WatchStopSignals();
    if (!stop.Valid()) {
        std::cerr << "talvex-spy: signalfd: " << std::strerror(errno) << "\n";
        return 1;
    }
    tools::Poller poller;
    if (!poller.Valid()) {
        std::cerr << "talvex-spy: eventfd: " << std::strerror(errno) << "\n";
        return 1;
    }
    int status = 0;
    RecordFiles files(poller, status);
    std::unique_ptr<FileWriter> logFile;
    std::unique_ptr<FileWriter> pcapFile;
    // An empty path means that the file is not wanted.
    if ((!options.log.empty() && !(logFile = files.Open(options.log))) ||
        (!options.pcap.empty() && !(pcapFile = files.Open(options.pcap)))) {
        return 1;
    }
    // One base for printer, log and capture, so that a chunk's time agrees in all of them.
    const TimeBase base = TimeBase::Now();
    tools::LineQueue stdoutQueue(STDOUT_FILENO, "stdout");
    QueuedOutput out(stdoutQueue);
    const std::unique_ptr<TrafficSink> printer = MakePrinter(options.json, out, base);
    std::vector<std::unique_ptr<TrafficRecorder>> recorders;
    if (logFile) {
        recorders.push_back(std::make_unique<RawLog>(*logFile, base));
    }
    if (pcapFile) {
        recorders.push_back(std::make_unique<PcapWriter>(*pcapFile, base));
    }
    DecodeThread decoder(*printer, options.gap);
    TrafficTaps taps{{}, &decoder};
    for (const auto& recorder : recorders) {
        taps.recorders.push_back(recorder.get());
    }
    poller.Watch(stop.Get(), POLLIN, [&poller](short) { poller.Stop(); });
    return options.listen ? RunRelay<TcpRelay>(options, taps, poller, status)
                          : RunRelay<SerialRelay>(options, taps, poller, status);
}

}  // namespace
}  // namespace talvex::spy

int main(int argc, char** argv)
{
    talvex::spy::SpyOptions options;
    // A value means the program ends here with that status; nullopt means the options are ready to
    // use.
    if (const std::optional<int> status = talvex::spy::ParseSpyOptions(argc, argv, options)) {
        return *status;
    }
    return options.replay.empty() ? talvex::spy::Live(options) : talvex::spy::Replay(options);
}
