#include "sim/simulator.h"

#include <poll.h>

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

Simulator::Simulator(SimOptions options) : options_(std::move(options)) {}

bool Simulator::Open()
{
    // Blocked before any link exists, so that a stop request always finds
    // the loop and the links are removed.
    stopSignals_ = tools::WatchStopSignals();
    if (!stopSignals_.Valid()) {
        std::cerr << "talvex-sim: signalfd: " << std::strerror(errno) << "\n";
        return false;
    }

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
        station.links.push_back(std::make_unique<HostLink>(
            pty->TakeMaster(), HostLink::Medium::kPty, pty->SlavePath()));
        std::cout << "listening " << station.number << " pty " << pty->SlavePath()
                  << (link.empty() ? "" : " " + link) << std::endl;
        station.pty = std::move(pty);
    }
    std::cout << "ready" << std::endl;
    return true;
}

Simulator::Station& Simulator::AddStation(Clock::time_point now)
{
    const int number = static_cast<int>(stations_.size()) + 1;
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
        station.controller.RunPass(now);
    }
    return station;
}

int Simulator::Run()
{
    std::vector<pollfd> fds;
    // The station and link of each entry of `fds` after the first; a null
    // link stands for the station's listener.
    std::vector<std::pair<Station*, HostLink*>> owners;
    while (true) {
        fds.assign(1, {stopSignals_.Get(), POLLIN, 0});
        owners.clear();
        for (const auto& station : stations_) {
            if (station->listener.Valid()) {
                fds.push_back({station->listener.Get(), POLLIN, 0});
                owners.emplace_back(station.get(), nullptr);
            }
            for (const auto& link : station->links) {
                const short events = link->Blocked() ? POLLIN | POLLOUT : POLLIN;
                fds.push_back({link->Fd(), events, 0});
                owners.emplace_back(station.get(), link.get());
            }
        }
        if (poll(fds.data(), fds.size(), PollTimeoutMs(Clock::now())) < 0 && errno != EINTR) {
            std::cerr << "talvex-sim: poll: " << std::strerror(errno) << "\n";
            return 1;
        }
        if (fds[0].revents != 0) {
            std::cerr << "talvex-sim: stopped\n";
            return 0;
        }

        const Clock::time_point now = Clock::now();
        std::vector<HostLink*> gone;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            auto [station, link] = owners[i - 1];
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            if (link == nullptr) {
                Accept(*station);
            } else if (!link->Receive(now)) {
                // What came with the end of the stream still acts: a host
                // that acknowledges and closes at once has its message removed.
                AnswerFrames(*station, *link, now);
                Trace(*station, "host " + link->Peer() + " disconnected");
                gone.push_back(link);
            }
        }
        for (const auto& station : stations_) {
            std::erase_if(station->links, [&gone](const std::unique_ptr<HostLink>& link) {
                return std::find(gone.begin(), gone.end(), link.get()) != gone.end();
            });
            for (const auto& link : station->links) {
                AnswerFrames(*station, *link, now);
            }
            RunTraffic(*station, now);
            FlushLinks(*station, now);
        }
    }
}

void Simulator::Accept(Station& station)
{
    std::string peer;
    UniqueFd connection = AcceptTcp(station.listener.Get(), &peer);
    if (connection.Valid()) {
        Trace(station, "host " + peer + " connected");
        station.links.push_back(
            std::make_unique<HostLink>(std::move(connection), HostLink::Medium::kTcp, peer));
    }
}

void Simulator::AnswerFrames(Station& station, HostLink& link, Clock::time_point now)
{
    while (!link.Closing()) {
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
        if (link.CountFrame() == options_.closeAfter &&
            link.LinkMedium() == HostLink::Medium::kTcp) {
            Trace(station, "closing the connection after " + std::to_string(options_.closeAfter) +
                               " frames");
            link.CloseWhenSent();
        }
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
    station.nextPass = now + options_.interval;
    for (std::vector<std::uint8_t>& frame : station.controller.RunPass(now)) {
        Trace(station, "=> " + HexBytes(frame));
        for (const auto& link : station.links) {
            if (!link->SendUnasked(frame, now)) {
                Trace(station, "active data dropped: " + link->Peer() + " is not reading");
            }
        }
    }
}

void Simulator::FlushLinks(Station& station, Clock::time_point now)
{
    std::erase_if(station.links, [&](const std::unique_ptr<HostLink>& link) {
        if (link->Flush(now)) {
            return false;
        }
        Trace(station, (link->Closing() ? "closed " : "lost ") + link->Peer());
        return true;
    });
}

int Simulator::PollTimeoutMs(Clock::time_point now) const
{
    std::optional<Clock::time_point> next;
    const auto consider = [&next](std::optional<Clock::time_point> when) {
        if (when && (!next || *when < *next)) {
            next = when;
        }
    };
    for (const auto& station : stations_) {
        if (options_.interval.count() > 0) {
            consider(station->nextPass);
        }
        for (const auto& link : station->links) {
            consider(link->NextDue());
            consider(link->Reader().Deadline());
        }
    }
    if (!next) {
        return -1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60000));
}

void Simulator::Log(const Station& station, const std::string& text) const
{
    std::cerr << "talvex-sim: controller " << station.number << ": " << text << "\n";
}

void Simulator::Trace(const Station& station, const std::string& text) const
{
    if (options_.verbose) {
        Log(station, text);
    }
}

}  // namespace talvex::sim
