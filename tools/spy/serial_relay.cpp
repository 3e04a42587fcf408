#include "spy/serial_relay.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "spy/forward.h"
#include "spy/poll_timeout.h"
#include "spy/serial_device.h"

namespace talvex::spy {
namespace {

constexpr std::chrono::seconds kRetryInterval{1};
constexpr short kReadable = POLLIN | POLLHUP | POLLERR;

}  // namespace

SerialRelay::SerialRelay(const SpyOptions& options, TrafficSink& sink, RawLog* log)
    : options_(options), sink_(sink), log_(log)
{
}

bool SerialRelay::Open(std::string* error)
{
    tools::UniqueFd device = OpenSerialDevice(options_.device, error);
    if (!device.Valid()) {
        return false;
    }
    pty_ = tools::PtyDevice::Open(options_.link, error);
    if (!pty_) {
        return false;
    }
    device_ = StreamEnd(std::move(device));
    host_ = StreamEnd(pty_->TakeMaster());
    traffic_ = std::make_unique<SessionTraffic>(session_, sink_, log_, options_.gap);
    sink_.Event({Clock::now(), 0, "listening",
                 "pty " + pty_->SlavePath() + (options_.link.empty() ? "" : " " + options_.link)});
    return true;
}

void SerialRelay::Run(int stopFd)
{
    std::vector<pollfd> fds;
    while (true) {
        const bool device = device_.Open();
        const short hostRead = device && device_.Waiting() ? 0 : POLLIN;
        const short deviceRead = host_.Waiting() ? 0 : POLLIN;
        fds.assign(
            {{stopFd, POLLIN, 0},
             {host_.Fd(), static_cast<short>(hostRead | (host_.Waiting() ? POLLOUT : 0)), 0}});
        if (device) {
            fds.push_back({device_.Fd(),
                           static_cast<short>(deviceRead | (device_.Waiting() ? POLLOUT : 0)), 0});
        }
        std::optional<Clock::time_point> wake = traffic_->Deadline();
        if (!device && (!wake || retryAt_ < *wake)) {
            wake = retryAt_;
        }
        const int timeout = PollTimeoutMs(wake, Clock::now());
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            sink_.Event({Clock::now(), 0, "stopped", std::string("poll: ") + std::strerror(errno)});
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        const Clock::time_point now = Clock::now();
        traffic_->Tick(now);
        if ((fds[1].revents & POLLOUT) != 0) {
            host_.Flush();
        }
        if (device && (fds[2].revents & POLLOUT) != 0 && !device_.Flush()) {
            Lose(std::strerror(errno), now);
        }
        if ((fds[1].revents & kReadable) != 0 &&
            Forward(host_, device_, Direction::kToController, *traffic_, chunk_) ==
                ForwardResult::kSourceClosed) {
            sink_.Event({now, 0, "stopped", std::string("pty: ") + std::strerror(errno)});
            return;
        }
        if (device && device_.Open() && (fds[2].revents & kReadable) != 0 &&
            Forward(device_, host_, Direction::kToHost, *traffic_, chunk_) ==
                ForwardResult::kSourceClosed) {
            Lose(errno != 0 ? std::strerror(errno) : "end of file", now);
        }
        if (!device_.Open() && now >= retryAt_) {
            Reopen(now);
        }
    }
}

void SerialRelay::Lose(const std::string& why, Clock::time_point now)
{
    if (!device_.Open()) {
        return;
    }
    device_ = StreamEnd(tools::UniqueFd());
    traffic_->End(now);
    sink_.Event({now, session_, "controller closed", options_.device + ": " + why});
    retryAt_ = now + kRetryInterval;
}

void SerialRelay::Reopen(Clock::time_point now)
{
    std::string error;
    tools::UniqueFd device = OpenSerialDevice(options_.device, &error);
    if (!device.Valid()) {
        retryAt_ = now + kRetryInterval;
        return;
    }
    device_ = StreamEnd(std::move(device));
    traffic_ = std::make_unique<SessionTraffic>(++session_, sink_, log_, options_.gap);
    sink_.Event({now, session_, "connected", "controller " + options_.device});
}

}  // namespace talvex::spy
