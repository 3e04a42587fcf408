// The serial relay: a pty for the host, in place of the real device, and
// the real device behind it. The pty lives as long as the spy, so hosts may
// open and close it as they like. A device that goes away (unplugged, or a
// simulator that stopped) is looked for again every second.
#pragma once

#include <memory>
#include <string>

#include "common/pty_device.h"
#include "spy/raw_log.h"
#include "spy/session_traffic.h"
#include "spy/spy_options.h"
#include "spy/stream_end.h"

namespace talvex::spy {

class SerialRelay {
public:
    // `log` may be null.
    SerialRelay(const SpyOptions& options, TrafficSink& sink, RawLog* log);

    // Opens the device and the pty and reports the pty; false, with the
    // reason in `error`, when either cannot be opened.
    bool Open(std::string* error);

    // Relays until `stopFd` becomes readable.
    void Run(int stopFd);

private:
    void Lose(const std::string& why, Clock::time_point now);
    void Reopen(Clock::time_point now);

    const SpyOptions& options_;
    TrafficSink& sink_;
    RawLog* log_;
    std::unique_ptr<tools::PtyDevice> pty_;
    StreamEnd host_{tools::UniqueFd()};
    StreamEnd device_{tools::UniqueFd()};
    int session_ = 1;
    std::unique_ptr<SessionTraffic> traffic_;
    Clock::time_point retryAt_{};
    std::vector<std::uint8_t> chunk_;
};

}  // namespace talvex::spy
