/*
 * Relays TCP sessions between hosts and the controller from the poller's loop. Accept takes a host
 * and Start begins a connection to the controller for it; until Connected clears `connecting`,
 * nothing is read from the host. After that, OnHost and OnController flush what waits, pass on
 * what came, and let Watch choose the next events. A session stays in sessions_ until End erases
 * it. Its callbacks carry its number and not a pointer, so a late one finds nothing and returns.
 */
#include "spy/tcp_relay.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "common/tcp_listener.h"
#include "spy/forward.h"
#include "spy/tcp_connect.h"

namespace talvex::spy {
namespace {

// How often a relay that stopped reading for a backlogged record file looks again.
constexpr std::chrono::milliseconds kBacklogCheck{20};
// poll reports these whether or not they were asked for, so they arrive even for a descriptor
// watched for no events.
constexpr short kTrouble = POLLHUP | POLLERR | POLLNVAL;

std::string Address(const tools::TcpEndpoint& endpoint)
{
    return endpoint.host + ":" + std::to_string(endpoint.port);
}

}  // namespace

TcpRelay::TcpRelay(const SpyOptions& options, const TrafficTaps& taps, tools::Poller& poller)
    : options_(options), taps_(taps), poller_(poller), gate_(poller)
{
}

// The callbacks hold `this`, so watches and timers must go before the members do. The taps must
// still be alive, as each session's end is handed to them here.
TcpRelay::~TcpRelay()
{
    poller_.Unwatch(listener_.Get());
    for (auto& [number, session] : sessions_) {
        poller_.Unwatch(session->host.Fd());
        poller_.Unwatch(session->controller.Fd());
        poller_.Cancel(session->timer);
        session->traffic.End(Clock::now());
    }
    poller_.Cancel(backlogCheck_);
}

bool TcpRelay::Open(std::string* error)
{
    // The event below names this port and not the one asked for, so that with port 0 a host can
    // learn where to connect.
    std::uint16_t port = 0;
    listener_ = tools::ListenTcp(options_.listen->host, options_.listen->port, &port, error);
    if (!listener_.Valid()) {
        return false;
    }
    taps_.Event({Clock::now(), 0, "listening",
                 "tcp " + options_.listen->host + " " + std::to_string(port)});
    poller_.Watch(listener_.Get(), POLLIN, [this](short) { Accept(); });
    gate_.Add(listener_.Get());
    return true;
}

void TcpRelay::Accept()
{
    // Everything the kernel has queued, so that a burst of hosts meets no
    // full backlog.
    while (!gate_.Closed()) {
        std::string peer;
        tools::UniqueFd host = tools::AcceptTcp(listener_.Get(), &peer);
        if (!host.Valid()) {
            const int error = errno;
            // limitReported_ keeps one shortage to one event, however often Accept runs into it,
            // until a host is accepted again.
            if (gate_.CloseOn(error) && !limitReported_) {
                taps_.Event({Clock::now(), 0, "not accepting",
                             std::string("accept: ") + std::strerror(error) +
                                 "; hosts wait until a session ends"});
                limitReported_ = true;
            }
            return;  // EAGAIN: all taken; anything else concerns that host only
        }
        limitReported_ = false;
        const Clock::time_point now = Clock::now();
        // Sessions still connecting count too. With a limit of 64 and 64 open, the next host is
        // accepted, reported, and closed as `host` goes out of scope.
        if (sessions_.size() >= options_.maxSessions) {
            taps_.Event({now, 0, "host refused",
                         peer + ": " + std::to_string(sessions_.size()) +
                             " sessions open, the most --max-sessions allows"});
            continue;
        }
        Start(std::move(host), peer, now);
    }
}

void TcpRelay::Start(tools::UniqueFd host, std::string peer, Clock::time_point now)
{
    // Counted up even when the connection cannot start, so that the event about it has a number.
    // Events of the relay itself carry 0.
    const int number = ++sessionCount_;
    std::string error;
    tools::UniqueFd controller = StartConnect(*options_.to, &error);
    if (!controller.Valid()) {
        const int failure = errno;
        // No Session exists yet, so there is nothing to End: `host` closes on return.
        taps_.Event({now, number, "controller unreachable", error});
        gate_.CloseOn(failure);
        return;
    }
    auto session = std::make_unique<Session>(
        Session{number, StreamEnd(std::move(host)), StreamEnd(std::move(controller)),
                std::move(peer), SessionTraffic(number, taps_), true, false, false, now, 0});
    // The reference outlives the move into the map, because the Session itself stays where it is
    // on the heap.
    Session& s = *session;
    sessions_.emplace(number, std::move(session));
    s.timer = poller_.After(options_.connectTimeout, [this, number] { ConnectTimedOut(number); });
    // The host is watched for no events, so its bytes stay in the kernel until the controller has
    // answered. The controller's socket becomes writable once the connect is decided.
    poller_.Watch(s.host.Fd(), 0, [this, number](short events) { OnHost(number, events); });
    poller_.Watch(s.controller.Fd(), POLLOUT,
                  [this, number](short events) { OnController(number, events); });
}

void TcpRelay::Watch(Session& s)
{
    // ResumeAfterBacklog comes here for every session. One still connecting must keep the POLLOUT
    // set in Start, which leads to Connected.
    if (s.connecting) {
        return;
    }
    // Bytes waiting for one side hold back reading from the other, so that
    // a side that does not read is never buffered for without bound.
    const bool reading = !taps_.Backlogged();
    // Say the controller took only part of a chunk: it is then watched for POLLOUT and the host
    // loses POLLIN. Once OnController has flushed the rest, it calls Watch, and the host is read
    // again.
    const bool readHost = reading && !s.hostDone && !s.controller.Waiting();
    const bool readController = reading && !s.controllerDone && !s.host.Waiting();
    poller_.SetEvents(s.host.Fd(), static_cast<short>((readHost ? POLLIN : 0) |
                                                      (s.host.Waiting() ? POLLOUT : 0)));
    poller_.SetEvents(
        s.controller.Fd(),
        static_cast<short>((readController ? POLLIN : 0) | (s.controller.Waiting() ? POLLOUT : 0)));
    // A record file that catches up wakes no descriptor here, so a timer has to look again. One
    // timer serves all sessions, and a nonzero id means it is running. It is zeroed before the
    // sessions are resumed, so that a Watch which still finds a backlog can start it anew.
    if (!reading && backlogCheck_ == 0) {
        backlogCheck_ = poller_.After(kBacklogCheck, [this] {
            backlogCheck_ = 0;
            ResumeAfterBacklog();
        });
    }
}

void TcpRelay::ResumeAfterBacklog()
{
    for (auto& [number, session] : sessions_) {
        Watch(*session);
    }
}

void TcpRelay::OnHost(int number, short events)
{
    const auto found = sessions_.find(number);
    if (found == sessions_.end()) {
        return;
    }
    Session& s = *found->second;
    if (s.connecting) {
        // Only a hang-up or an error reach a host not yet read from: it left.
        End(s, "host closed", s.peer + " before the controller answered");
        return;
    }
    if ((events & POLLOUT) != 0 && !s.host.Flush()) {
        End(s, "host closed", std::strerror(errno));
        return;
    }
    // Trouble without POLLIN still goes to Pass while the host has not ended, so that the end or
    // the error is found by reading.
    if ((events & POLLIN) != 0 || ((events & kTrouble) != 0 && !s.hostDone)) {
        // On false, End has already destroyed the session, so `s` must not be used again, not even
        // for Watch.
        if (!Pass(s, true)) {
            return;
        }
    } else if ((events & kTrouble) != 0) {
        // The host is gone in both directions while not read from.
        End(s, "session ended", "host " + s.peer + " hung up");
        return;
    }
    Watch(s);
}

void TcpRelay::OnController(int number, short events)
{
    const auto found = sessions_.find(number);
    if (found == sessions_.end()) {
        return;
    }
    Session& s = *found->second;
    // The first event after Start means the connect is over, for better or worse; Connected finds
    // out which.
    if (s.connecting) {
        Connected(s);
        return;
    }
    if ((events & POLLOUT) != 0 && !s.controller.Flush()) {
        End(s, "controller closed", std::strerror(errno));
        return;
    }
    if ((events & POLLIN) != 0 || ((events & kTrouble) != 0 && !s.controllerDone)) {
        if (!Pass(s, false)) {
            return;
        }
    } else if ((events & kTrouble) != 0) {
        End(s, "session ended", "controller " + Address(*options_.to) + " hung up");
        return;
    }
    Watch(s);
}

// Passes on what one side sent, and returns false once the session is gone. `side` names the end
// read from and `other` the end written to, so a failed write is reported as the other side
// closing.
bool TcpRelay::Pass(Session& s, bool fromHost)
{
    StreamEnd& from = fromHost ? s.host : s.controller;
    StreamEnd& to = fromHost ? s.controller : s.host;
    const Direction direction = fromHost ? Direction::kToController : Direction::kToHost;
    const ForwardResult result = Forward(from, to, direction, s.traffic, chunk_);
    const std::string side = fromHost ? "host closed" : "controller closed";
    const std::string other = fromHost ? "controller closed" : "host closed";
    const std::string where = fromHost ? s.peer : Address(*options_.to);
    switch (result) {
        case ForwardResult::kMoved:
            s.lastByte = Clock::now();
            return true;
        case ForwardResult::kNothing:
            return true;
        case ForwardResult::kSinkFailed:
            End(s, other, std::strerror(errno));
            return false;
        case ForwardResult::kSourceClosed:
            break;
    }
    // StreamEnd::Read sets errno to 0 at the end of the stream, so another value means that the
    // read failed.
    if (errno != 0) {
        End(s, side, where + ": " + std::strerror(errno));
        return false;
    }
    // The end of the stream: that side sends no more, which its peer is
    // told; the other way stays open until it ends too.
    (fromHost ? s.hostDone : s.controllerDone) = true;
    // Say the host ends first: the controller is told, and its replies still flow. When the
    // controller ends too, `both` is true and the session is over.
    const bool both = s.hostDone && s.controllerDone;
    taps_.Event(
        {Clock::now(), s.number, side, both ? where : where + " (passed on as a half-close)"});
    if (!to.FinishWriting()) {
        End(s, other, std::strerror(errno));
        return false;
    }
    if (both) {
        // The event above has told of the close already, and an empty `what` makes End add none.
        End(s, {}, {});
        return false;
    }
    return true;
}

void TcpRelay::Connected(Session& s)
{
    if (const int result = ConnectResult(s.controller.Fd()); result != 0) {
        taps_.Event({Clock::now(), s.number, "controller unreachable",
                     Address(*options_.to) + ": " + std::strerror(result)});
        End(s, {}, {});
        return;
    }
    s.connecting = false;
    poller_.Cancel(s.timer);
    s.lastByte = Clock::now();
    // One timer field serves first the connect limit and then the idle check.
    s.timer = 0;
    if (options_.idleTimeout.count() > 0) {
        const int number = s.number;
        s.timer = poller_.After(options_.idleTimeout, [this, number] { IdleCheck(number); });
    }
    taps_.Event({Clock::now(), s.number, "connected",
                 "host " + s.peer + " to controller " + Address(*options_.to)});
    Watch(s);
}

void TcpRelay::ConnectTimedOut(int number)
{
    const auto found = sessions_.find(number);
    // A timeout that comes after the connection was made must not end the session.
    if (found == sessions_.end() || !found->second->connecting) {
        return;
    }
    Session& s = *found->second;
    // This timer has fired, so its id is dropped before End cancels what the field holds.
    s.timer = 0;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(options_.connectTimeout).count();
    taps_.Event({Clock::now(), number, "controller unreachable",
                 Address(*options_.to) + ": no connection within " + std::to_string(ms) +
                     " ms (--connect-timeout)"});
    End(s, {}, {});
}

// The timer is not moved for each byte; the check works out what is left when it fires. With 600 s
// and the last byte 200 s after connecting, it fires at 600 s, finds 800 s due and sets itself for
// then. If nothing more has come by that time, the session ends.
void TcpRelay::IdleCheck(int number)
{
    const auto found = sessions_.find(number);
    if (found == sessions_.end()) {
        return;
    }
    Session& s = *found->second;
    const Clock::time_point due = s.lastByte + options_.idleTimeout;
    if (Clock::now() < due) {
        s.timer = poller_.At(due, [this, number] { IdleCheck(number); });
        return;
    }
    s.timer = 0;
    End(s, "idle",
        "no byte either way for " + std::to_string(options_.idleTimeout.count()) +
            " s (--idle-timeout); both sides closed");
}

void TcpRelay::End(Session& s, const std::string& what, const std::string& detail)
{
    // What is still on its way goes out if it can; then both sides close.
    s.host.Flush();
    s.controller.Flush();
    // Unwatching comes before the erase below closes the descriptors, since the kernel may give
    // the same numbers to the next connection.
    poller_.Unwatch(s.host.Fd());
    poller_.Unwatch(s.controller.Fd());
    poller_.Cancel(s.timer);
    const Clock::time_point now = Clock::now();
    // A session that never connected has passed no bytes, so its traffic gets no end.
    if (!s.connecting) {
        s.traffic.End(now);
    }
    if (!what.empty()) {
        taps_.Event({now, s.number, what, detail});
    }
    sessions_.erase(s.number);  // closes both descriptors
    // The end of a session frees descriptors, so accepting may go on if the gate had closed. `s`
    // is gone from here on, for the callers too.
    gate_.Open();
}

}  // namespace talvex::spy
