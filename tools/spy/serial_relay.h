// The serial relay: a pty for the host, in place of the real device, and
// the real device behind it. The pty lives as long as the spy, so hosts may
// open and close it as they like. A device that goes away (unplugged, or a
// simulator that stopped) is looked for again every second, unless its
// path was a pty's own node (see MayReopen). While it is away, bytes from
// the host go nowhere: they are dropped and counted, not shown as traffic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/poller.h"
#include "common/pty_device.h"
#include "spy/session_traffic.h"
#include "spy/spy_options.h"
#include "spy/stream_end.h"

namespace talvex::spy {

class SerialRelay {
public:
    SerialRelay(const SpyOptions& options, const TrafficTaps& taps, tools::Poller& poller);
    ~SerialRelay();
    SerialRelay(const SerialRelay&) = delete;
    SerialRelay& operator=(const SerialRelay&) = delete;

    // Opens the device and the pty, reports the pty, and starts relaying in
    // the poller's loop; false, with the reason in `error`, when either
    // cannot be opened.
    bool Open(std::string* error);

    // The pty failed, which ended the relay and stopped the poller.
    bool Failed() const { return failed_; }

private:
    void OnHost(short events);
    void OnDevice(short events);
    void Watch();
    void Lose(const std::string& why);
    void Reopen();
    void ReportDropped();

    const SpyOptions& options_;
    const TrafficTaps& taps_;
    tools::Poller& poller_;
    std::unique_ptr<tools::PtyDevice> pty_;
    StreamEnd host_{tools::UniqueFd()};
    StreamEnd device_{tools::UniqueFd()};
    bool reopen_ = true;
    int session_ = 1;
    std::unique_ptr<SessionTraffic> traffic_;
    tools::Poller::TimerId retry_ = 0;
    tools::Poller::TimerId backlogCheck_ = 0;
    std::uint64_t dropped_ = 0;
    bool failed_ = false;
    std::vector<std::uint8_t> chunk_;
};

}  // namespace talvex::spy
