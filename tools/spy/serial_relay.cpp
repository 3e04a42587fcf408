/*
 * Relays bytes between the host's pty and the real device, and keeps the pty open while the device
 * comes and goes. OnHost and OnDevice flush what waits, forward what arrived and finish in Watch,
 * which decides what to poll for next. Lose ends the session and may start a timer; Reopen then
 * opens the device and begins the next session. Bytes the host sends in between are counted and
 * reported.
 */
#include "spy/serial_relay.h"

#include <cerrno>
#include <cstring>

#include "spy/forward.h"
#include "spy/serial_device.h"

namespace talvex::spy {
namespace {

constexpr std::chrono::seconds kRetryInterval{1};
constexpr std::chrono::milliseconds kBacklogCheck{20};
// poll reports POLLHUP and POLLERR even when not asked for them; treating them as readable leads
// to a read, which then finds the reason.
constexpr short kReadable = POLLIN | POLLHUP | POLLERR;

}  // namespace

SerialRelay::SerialRelay(const SpyOptions& options, const TrafficTaps& taps, tools::Poller& poller)
    : options_(options), taps_(taps), poller_(poller)
{
}

SerialRelay::~SerialRelay()
{
    poller_.Cancel(retry_);
    poller_.Cancel(backlogCheck_);
    poller_.Unwatch(host_.Fd());
    // Once Lose has closed the device the session has already ended, so it is not ended twice.
    if (device_.Open()) {
        poller_.Unwatch(device_.Fd());
        traffic_->End(Clock::now());
        ReleaseSerialDevice(device_.Fd());
    }
    ReportDropped();
}

bool SerialRelay::Open(std::string* error)
{
    tools::UniqueFd device = OpenSerialDevice(options_.device, error);
    if (!device.Valid()) {
        return false;
    }
    // Asked while the node still exists: MayReopen returns true for a path lstat cannot find, so
    // asking after a pty went away would allow what it is meant to refuse.
    reopen_ = MayReopen(options_.device);
    pty_ = tools::PtyDevice::Open(options_.link, error);
    if (!pty_) {
        ReleaseSerialDevice(device.Get());
        return false;
    }
    device_ = StreamEnd(std::move(device));
    host_ = StreamEnd(pty_->TakeMaster());
    traffic_ = std::make_unique<SessionTraffic>(session_, taps_);
    taps_.Event({Clock::now(), 0, "listening",
                 "pty " + pty_->SlavePath() + (options_.link.empty() ? "" : " " + options_.link)});
    poller_.Watch(host_.Fd(), POLLIN, [this](short events) { OnHost(events); });
    poller_.Watch(device_.Fd(), POLLIN, [this](short events) { OnDevice(events); });
    return true;
}

// Each side is read only while the other has nothing waiting, so a slow end holds back its sender.
// If the device has bytes waiting and the host none, the host is polled for neither event and the
// device for both, unless the taps are backlogged. With no device open the host is still read.
void SerialRelay::Watch()
{
    const bool reading = !taps_.Backlogged();
    const bool device = device_.Open();
    const bool readHost = reading && !(device && device_.Waiting());
    poller_.SetEvents(
        host_.Fd(), static_cast<short>((readHost ? POLLIN : 0) | (host_.Waiting() ? POLLOUT : 0)));
    if (device) {
        const bool readDevice = reading && !host_.Waiting();
        poller_.SetEvents(device_.Fd(), static_cast<short>((readDevice ? POLLIN : 0) |
                                                           (device_.Waiting() ? POLLOUT : 0)));
    }
    // No descriptor watched here signals that the backlog has cleared, so a timer asks again after
    // 20 ms. A nonzero id means one is pending, which keeps repeated calls from stacking timers.
    if (!reading && backlogCheck_ == 0) {
        backlogCheck_ = poller_.After(kBacklogCheck, [this] {
            backlogCheck_ = 0;
            Watch();
        });
    }
}

void SerialRelay::OnHost(short events)
{
    if ((events & POLLOUT) != 0) {
        host_.Flush();
    }
    if ((events & kReadable) != 0) {
        if (!device_.Open()) {
            // Nothing to forward to: the bytes are read so that the host
            // never blocks, and counted.
            if (host_.Read(chunk_) == StreamEnd::ReadStatus::kData) {
                dropped_ += chunk_.size();
            }
        } else if (Forward(host_, device_, Direction::kToController, *traffic_, chunk_) ==
                   ForwardResult::kSourceClosed) {
            taps_.Event({Clock::now(), 0, "stopped", std::string("pty: ") + std::strerror(errno)});
            failed_ = true;
            poller_.Stop();
            return;
        }
    }
    Watch();
}

void SerialRelay::OnDevice(short events)
{
    if ((events & POLLOUT) != 0 && !device_.Flush()) {
        Lose(std::strerror(errno));
        return;
    }
    if ((events & kReadable) != 0 && Forward(device_, host_, Direction::kToHost, *traffic_,
                                             chunk_) == ForwardResult::kSourceClosed) {
        Lose(errno != 0 ? std::strerror(errno) : "end of file");
        return;
    }
    Watch();
}

void SerialRelay::Lose(const std::string& why)
{
    const Clock::time_point now = Clock::now();
    // Unwatching and releasing need the descriptor, so both come before device_ is replaced.
    poller_.Unwatch(device_.Fd());
    ReleaseSerialDevice(device_.Fd());
    device_ = StreamEnd(tools::UniqueFd());
    traffic_->End(now);
    taps_.Event({now, session_, "controller closed",
                 options_.device + ": " + why +
                     (reopen_ ? ""
                              : "; not looked for again: a pty's number goes to the next pty "
                                "opened")});
    if (reopen_) {
        retry_ = poller_.After(kRetryInterval, [this] { Reopen(); });
    }
    Watch();
}

void SerialRelay::Reopen()
{
    retry_ = 0;
    std::string error;
    tools::UniqueFd device = OpenSerialDevice(options_.device, &error);
    // A failed attempt sends no event, as it may repeat every second for as long as the device is
    // away.
    if (!device.Valid()) {
        retry_ = poller_.After(kRetryInterval, [this] { Reopen(); });
        return;
    }
    // Reported before "connected", so the count stands between the two sessions it belongs to.
    ReportDropped();
    device_ = StreamEnd(std::move(device));
    traffic_ = std::make_unique<SessionTraffic>(++session_, taps_);
    taps_.Event({Clock::now(), session_, "connected", "controller " + options_.device});
    poller_.Watch(device_.Fd(), POLLIN, [this](short e) { OnDevice(e); });
    Watch();
}

void SerialRelay::ReportDropped()
{
    if (dropped_ > 0) {
        taps_.Event({Clock::now(), 0, "dropped",
                     std::to_string(dropped_) + " bytes dropped: no controller"});
        dropped_ = 0;
    }
}

}  // namespace talvex::spy
