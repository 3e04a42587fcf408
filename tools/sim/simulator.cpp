/*
 * Runs all controllers from one loop around a poller. Open sets up one Station per endpoint or pty
 * and must succeed before Run, which repeats one turn: choose the events to watch, wait for a
 * descriptor or a deadline, remove links that have gone, answer frames, run due traffic and flush
 * what is due. The poller's callbacks read, accept or set a flag; a link they find finished goes
 * into gone_ and stays alive until the callbacks are over.
 */
#include "sim/simulator.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "common/hex.h"
#include "common/stop_signals.h"
#include "common/tcp_listener.h"

namespace talvex::sim {
namespace {

using tools::AcceptTcp;
using tools::HexBytes;
using tools::ListenTcp;

}  // namespace

Simulator::Simulator(SimOptions options) : options_(std::move(options)), gate_(poller_) {}

// Takes the descriptors out of the poller while they are still open; the members that own them
// close them after this body. A station on a pty has no listener.
Simulator::~Simulator()
{
    for (const auto& station : stations_) {
        if (station->listener.Valid()) {
            poller_.Unwatch(station->listener.Get());
        }
        for (const auto& link : station->links) {
            poller_.Unwatch(link->Fd());
        }
    }
    poller_.Unwatch(stopSignals_.Get());
}

bool Simulator::Open()
{
    // Blocked before any link exists, so that a stop request always finds
    // the loop and the links are removed.
    stopSignals_ = tools::WatchStopSignals();
    if (!stopSignals_.Valid()) {
        std::cerr << "talvex-sim: signalfd: " << std::strerror(errno) << "\n";
        return false;
    }
    if (!poller_.Valid()) {
        std::cerr << "talvex-sim: eventfd: " << std::strerror(errno) << "\n";
        return false;
    }
    // After the signals are blocked, so that its thread keeps them blocked.
    log_ = std::make_unique<tools::LineQueue>(STDERR_FILENO, "stderr");
    // The callback just sets a flag, which Run looks at once RunOnce returns; replies still queued
    // then are not sent.
    poller_.Watch(stopSignals_.Get(), POLLIN, [this](short) { stopped_ = true; });

    const Clock::time_point now = Clock::now();
    std::string error;
    for (const TcpEndpoint& endpoint : options_.tcp) {
        std::uint16_t port = 0;
        UniqueFd listener = ListenTcp(endpoint.host, endpoint.port, &port, &error);
        if (!listener.Valid()) {
            std::cerr << "talvex-sim: " << error << "\n";
            return false;
        }
        Station& station = AddStation(now);
        station.listener = std::move(listener);
        // The callback keeps a reference to the station, which stays good while stations_ grows
        // because the vector holds pointers.
        poller_.Watch(station.listener.Get(), POLLIN, [this, &station](short) { Accept(station); });
        gate_.Add(station.listener.Get());
        // Prints the port that ListenTcp reports, since endpoint.port may be 0. endl flushes, so
        // that a program reading through a pipe sees the line at once.
        std::cout << "listening " << station.number << " tcp " << endpoint.host << " " << port
                  << std::endl;
    }
    for (unsigned i = 0; i < options_.ptyCount; ++i) {
        const std::string link = i < options_.links.size() ? options_.links[i] : "";
        std::unique_ptr<PtyDevice> pty = PtyDevice::Open(link, &error);
        if (!pty) {
            std::cerr << "talvex-sim: " << error << "\n";
            return false;
        }
        Station& station = AddStation(now);
        AddLink(station, std::make_unique<HostLink>(pty->TakeMaster(), HostLink::Medium::kPty,
                                                    pty->SlavePath()));
        std::cout << "listening " << station.number << " pty " << pty->SlavePath()
                  << (link.empty() ? "" : " " + link) << std::endl;
        // Moved in last, because the lines above still read the slave path from it.
        station.pty = std::move(pty);
    }
    std::cout << "ready" << std::endl;
    return true;
}

Simulator::Station& Simulator::AddStation(Clock::time_point now)
{
    const int number = static_cast<int>(stations_.size()) + 1;
    // With --seed 5, controllers 1, 2 and 3 get 5, 6 and 7; past 0xFFFFFFFF the sum wraps to 0.
    // The fault plan gets the same seed.
    const std::uint32_t seed = options_.seed + static_cast<std::uint32_t>(number - 1);
    const ControllerSetup setup{options_.address, options_.info, !options_.readerDisconnected,
                                seed};
    stations_.push_back(std::make_unique<Station>(Station{number,
                                                          Controller(setup, now),
                                                          FaultPlan(options_.faults, seed),
                                                          {},
                                                          nullptr,
                                                          {},
                                                          now + options_.interval}));
    Station& station = *stations_.back();
    for (unsigned i = 0; i < options_.backlog; ++i) {
        // What RunPass returns is ignored here: the station has no link yet to send it to.
        station.controller.RunPass(now);
    }
    return station;
}

int Simulator::Run()
{
    while (true) {
        WatchLinks();
        if (!poller_.RunOnce(NextDeadline())) {
            log_->Print(std::string("talvex-sim: poll: ") + std::strerror(errno));
            return 1;
        }
        if (stopped_) {
            log_->Print("talvex-sim: stopped");
            return 0;
        }
        const Clock::time_point now = Clock::now();
        for (const auto& station : stations_) {
            // OnLink only lists a link in gone_, since it runs inside that link's own callback.
            // Here the callbacks are over and the link can be destroyed.
            std::erase_if(station->links, [this](const std::unique_ptr<HostLink>& link) {
                if (std::find(gone_.begin(), gone_.end(), link.get()) == gone_.end()) {
                    return false;
                }
                poller_.Unwatch(link->Fd());
                return true;
            });
            // Goes through every link, not just those that had an event: frames held back earlier
            // may now be allowed, and an incomplete frame may have run out of time.
            for (const auto& link : station->links) {
                AnswerFrames(*station, *link, now);
            }
            // Follows the answers, so that a mode set or a queue emptied in this turn already
            // counts for the pass, and comes before the flush, so that its frames can leave in the
            // same turn.
            RunTraffic(*station, now);
            FlushLinks(*station, now);
        }
        if (!gone_.empty()) {
            // Cleared only after all stations are done, as it may list links of several. A pointer
            // left behind could match a later link created at the same address.
            gone_.clear();
            gate_.Open();
        }
    }
}

void Simulator::WatchLinks()
{
    for (const auto& station : stations_) {
        for (const auto& link : station->links) {
            // poll keeps reporting a condition that nobody acts on, so input is asked for only
            // when it will be read, and POLLOUT only after a write was refused. With no events
            // set, a hang-up is still reported and reaches OnLink.
            const short events = static_cast<short>((link->TakesBytes() ? POLLIN : 0) |
                                                    (link->Blocked() ? POLLOUT : 0));
            poller_.SetEvents(link->Fd(), events);
        }
    }
}

void Simulator::AddLink(Station& station, std::unique_ptr<HostLink> link)
{
    HostLink& added = *link;
    station.links.push_back(std::move(link));
    // The callback holds the link by reference, so whoever destroys the link has to call Unwatch
    // first.
    poller_.Watch(added.Fd(), POLLIN,
                  [this, &station, &added](short events) { OnLink(station, added, events); });
}

void Simulator::OnLink(Station& station, HostLink& link, short events)
{
    if (std::find(gone_.begin(), gone_.end(), &link) != gone_.end()) {
        return;
    }
    const Clock::time_point now = Clock::now();
    // While the link still takes bytes, a hang-up is left to Receive, which first reads what the
    // host sent before it went. A pty is kept, as a hang-up there means that no host has the slave
    // open.
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !link.TakesBytes() &&
        link.LinkMedium() == HostLink::Medium::kTcp) {
        // Gone while not read from (held back, or done sending): nothing
        // more can reach it.
        Trace(station, "host " + link.Peer() + " hung up");
        poller_.SetEvents(link.Fd(), 0);
        gone_.push_back(&link);
        return;
    }
    if (!link.Receive(now)) {
        // What came with the end of the stream still acts: a host that
        // acknowledges and closes at once has its message removed.
        AnswerFrames(station, link, now);
        Trace(station, "host " + link.Peer() + " disconnected");
        poller_.SetEvents(link.Fd(), 0);
        gone_.push_back(&link);
    }
}

void Simulator::Accept(Station& station)
{
    // Everything the kernel has queued, so that a burst of hosts meets no
    // full backlog.
    while (!gate_.Closed()) {
        std::string peer;
        UniqueFd connection = AcceptTcp(station.listener.Get(), &peer);
        if (!connection.Valid()) {
            // Saved before other calls can change errno.
            const int error = errno;
            if (gate_.CloseOn(error)) {
                Log(station, std::string("not accepting: ") + std::strerror(error) +
                                 "; hosts wait until a link closes");
            }
            return;
        }
        Trace(station, "host " + peer + " connected");
        AddLink(station,
                std::make_unique<HostLink>(std::move(connection), HostLink::Medium::kTcp, peer));
    }
}

void Simulator::AnswerFrames(Station& station, HostLink& link, Clock::time_point now)
{
    // Both conditions are tested again for each frame, since the reply just queued may have
    // reached kMostPending or the frame just answered may have been the last one allowed. Frames
    // not taken stay in the reader.
    while (!link.Closing() && link.TakesFrames()) {
        std::optional<ReadResult> read = link.Reader().Next();
        if (!read) {
            break;
        }
        if (read->rejected) {
            Log(station, "no reply, " + read->reason + ": " + HexBytes(read->bytes));
            continue;
        }
        Trace(station, "<- " + HexBytes(read->bytes));
        const Answer answer = station.controller.Handle(read->frame, now);
        if (!answer.rejection.empty()) {
            Log(station, "no reply, " + answer.rejection + ": " + HexBytes(read->bytes));
            continue;
        }
        if (!answer.change.empty()) {
            Trace(station, answer.change);
        }
        if (answer.reply) {
            const std::vector<TimedBytes> pieces =
                station.faults.Shape(read->frame.command, *answer.reply);
            for (const TimedBytes& piece : pieces) {
                Trace(station, "-> " + HexBytes(piece.bytes) +
                                   (piece.after.count() > 0
                                        ? " after " + std::to_string(piece.after.count()) + " ms"
                                        : ""));
            }
            if (pieces.empty()) {
                Trace(station, "reply dropped");
            }
            link.Send(pieces, now);
        }
        // Rejected frames do not get here, but frames whose reply was dropped do and count. The
        // count starts at 1, so a closeAfter of 0 does not match. With 3, the third frame marks
        // the link as closing, the loop ends, and Flush ends the link when its queue is empty.
        if (link.CountFrame() == options_.closeAfter &&
            link.LinkMedium() == HostLink::Medium::kTcp) {
            Trace(station, "closing the connection after " + std::to_string(options_.closeAfter) +
                               " frames");
            link.CloseWhenSent();
        }
    }
    // Frames held back for a host that does not read are complete, not late.
    if (!link.TakesFrames()) {
        return;
    }
    if (std::optional<ReadResult> expired = link.Reader().Expire(now)) {
        Log(station, "no reply, " + expired->reason + ": " + HexBytes(expired->bytes));
    }
}

void Simulator::RunTraffic(Station& station, Clock::time_point now)
{
    if (options_.interval.count() == 0 || now < station.nextPass) {
        return;
    }
    // Counted from now, not from the planned time: with 2000 ms, a pass due at 10000 and run at
    // 10300 puts the next at 12300. Passes missed meanwhile are not made up.
    station.nextPass = now + options_.interval;
    for (std::vector<std::uint8_t>& frame : station.controller.RunPass(now)) {
        Trace(station, "=> " + HexBytes(frame));
        for (const auto& link : station.links) {
            // Each link gets its own copy. The fault plan is not applied, as only replies go
            // through Shape.
            if (!link->SendUnasked(frame, now)) {
                Trace(station, "active data dropped: " + link->Peer() + " is not reading");
            }
        }
    }
}

void Simulator::FlushLinks(Station& station, Clock::time_point now)
{
    const std::size_t closed =
        std::erase_if(station.links, [&](const std::unique_ptr<HostLink>& link) {
            if (link->Flush(now)) {
                return false;
            }
            Trace(station, (link->Closing() ? "closed " : "lost ") + link->Peer());
            // Has to come before the erase closes the descriptor, whose number the system may then
            // hand out again.
            poller_.Unwatch(link->Fd());
            return true;
        });
    if (closed > 0) {
        gate_.Open();  // descriptors were freed
    }
}

// Finds the earliest time at which there is work without any descriptor being ready: a pass, a
// queued piece or the end of an incomplete frame. A blocked link adds no piece, since POLLOUT
// wakes the loop for it.
tools::Deadline Simulator::NextDeadline() const
{
    tools::Deadline next;
    for (const auto& station : stations_) {
        if (options_.interval.count() > 0) {
            next = tools::Earlier(next, station->nextPass);
        }
        for (const auto& link : station->links) {
            next = tools::Earlier(next, link->NextDue());
            // A link held back waits for its host to read, not for a time.
            if (link->TakesFrames()) {
                // This also serves complete frames left in the reader while the link was held
                // back: once Flush has made room, their deadline brings on the turn that answers
                // them.
                next = tools::Earlier(next, link->Reader().Deadline());
            }
        }
    }
    return next;
}

// Needs log_, which Open creates. The lines go to stderr, so that stdout carries just what Open
// prints.
void Simulator::Log(const Station& station, const std::string& text) const
{
    log_->Print("talvex-sim: controller " + std::to_string(station.number) + ": " + text);
}

void Simulator::Trace(const Station& station, const std::string& text) const
{
    if (options_.verbose) {
        Log(station, text);
    }
}

}  // namespace talvex::sim
