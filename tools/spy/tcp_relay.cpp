#include "spy/tcp_relay.h"

#include <poll.h>

#include <cstring>
#include <vector>

#include "common/tcp_listener.h"
#include "spy/forward.h"
#include "spy/poll_timeout.h"
#include "spy/tcp_connect.h"

namespace talvex::spy {
namespace {

std::string Address(const tools::TcpEndpoint& endpoint)
{
    return endpoint.host + ":" + std::to_string(endpoint.port);
}

}  // namespace

TcpRelay::TcpRelay(const SpyOptions& options, TrafficSink& sink, RawLog* log)
    : options_(options), sink_(sink), log_(log)
{
}

bool TcpRelay::Open(std::string* error)
{
    std::uint16_t port = 0;
    listener_ = tools::ListenTcp(options_.listen->host, options_.listen->port, &port, error);
    if (!listener_.Valid()) {
        return false;
    }
    sink_.Event({Clock::now(), 0, "listening",
                 "tcp " + options_.listen->host + " " + std::to_string(port)});
    return true;
}

void TcpRelay::Run(int stopFd)
{
    std::vector<pollfd> fds;
    while (true) {
        fds.assign({{stopFd, POLLIN, 0}, {listener_.Get(), POLLIN, 0}});
        for (const Session& s : sessions_) {
            const short hostRead = s.connecting || s.controller.Waiting() ? 0 : POLLIN;
            const short controllerRead = s.connecting || s.host.Waiting() ? 0 : POLLIN;
            fds.push_back(
                {s.host.Fd(), static_cast<short>(hostRead | (s.host.Waiting() ? POLLOUT : 0)), 0});
            fds.push_back(
                {s.controller.Fd(),
                 static_cast<short>(controllerRead |
                                    (s.connecting || s.controller.Waiting() ? POLLOUT : 0)),
                 0});
        }
        if (poll(fds.data(), fds.size(), PollTimeoutMs(Clock::now())) < 0 && errno != EINTR) {
            sink_.Event({Clock::now(), 0, "stopped", std::string("poll: ") + std::strerror(errno)});
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        const Clock::time_point now = Clock::now();
        std::size_t next = 2;
        for (auto s = sessions_.begin(); s != sessions_.end();) {
            const short hostEvents = fds[next].revents;
            const short controllerEvents = fds[next + 1].revents;
            next += 2;
            s->traffic.Tick(now);
            s = Service(*s, hostEvents, controllerEvents) ? std::next(s) : sessions_.erase(s);
        }
        if (fds[1].revents != 0) {
            Accept(now);
        }
    }
}

void TcpRelay::Accept(Clock::time_point now)
{
    std::string peer;
    tools::UniqueFd host = tools::AcceptTcp(listener_.Get(), &peer);
    if (!host.Valid()) {
        return;
    }
    const int number = ++sessionCount_;
    std::string error;
    tools::UniqueFd controller = StartConnect(*options_.to, &error);
    if (!controller.Valid()) {
        sink_.Event({now, number, "controller unreachable", error});
        return;
    }
    sessions_.push_back({StreamEnd(std::move(host)), StreamEnd(std::move(controller)), peer,
                         SessionTraffic(number, sink_, log_, options_.gap)});
}

bool TcpRelay::Service(Session& s, short hostEvents, short controllerEvents)
{
    constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
    if (s.connecting) {
        return controllerEvents == 0 || Connected(s);
    }
    if ((hostEvents & POLLOUT) != 0 && !s.host.Flush()) {
        End(s, "host closed", std::strerror(errno));
        return false;
    }
    if ((controllerEvents & POLLOUT) != 0 && !s.controller.Flush()) {
        End(s, "controller closed", std::strerror(errno));
        return false;
    }
    if ((hostEvents & kReadable) != 0) {
        switch (Forward(s.host, s.controller, Direction::kToController, s.traffic, chunk_)) {
            case ForwardResult::kSourceClosed:
                End(s, "host closed", s.peer);
                return false;
            case ForwardResult::kSinkFailed:
                End(s, "controller closed", std::strerror(errno));
                return false;
            default:
                break;
        }
    }
    if ((controllerEvents & kReadable) != 0) {
        switch (Forward(s.controller, s.host, Direction::kToHost, s.traffic, chunk_)) {
            case ForwardResult::kSourceClosed:
                End(s, "controller closed", Address(*options_.to));
                return false;
            case ForwardResult::kSinkFailed:
                End(s, "host closed", std::strerror(errno));
                return false;
            default:
                break;
        }
    }
    return true;
}

bool TcpRelay::Connected(Session& s)
{
    if (const int result = ConnectResult(s.controller.Fd()); result != 0) {
        sink_.Event({Clock::now(), s.traffic.Session(), "controller unreachable",
                     Address(*options_.to) + ": " + std::strerror(result)});
        return false;
    }
    s.connecting = false;
    sink_.Event({Clock::now(), s.traffic.Session(), "connected",
                 "host " + s.peer + " to controller " + Address(*options_.to)});
    return true;
}

void TcpRelay::End(Session& s, const std::string& what, const std::string& detail)
{
    // What is still on its way goes out if it can; then both sides close.
    s.host.Flush();
    s.controller.Flush();
    const Clock::time_point now = Clock::now();
    s.traffic.End(now);
    sink_.Event({now, s.traffic.Session(), what, detail});
}

int TcpRelay::PollTimeoutMs(Clock::time_point now) const
{
    std::optional<Clock::time_point> next;
    for (const Session& s : sessions_) {
        next = Earlier(next, s.traffic.Deadline());
    }
    return spy::PollTimeoutMs(next, now);
}

}  // namespace talvex::spy
