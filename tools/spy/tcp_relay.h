// The TCP relay: each host that connects to the listening socket gets a
// session with a connection of its own to the controller. Either side
// closing ends the session and closes the other; the listener stays, so a
// host may come back. Several hosts may be connected at once.
#pragma once

#include <list>
#include <string>

#include "common/unique_fd.h"
#include "spy/raw_log.h"
#include "spy/session_traffic.h"
#include "spy/spy_options.h"
#include "spy/stream_end.h"

namespace talvex::spy {

class TcpRelay {
public:
    // `log` may be null.
    TcpRelay(const SpyOptions& options, TrafficSink& sink, RawLog* log);

    // Listens, and reports where; false, with the reason in `error`, when it cannot.
    bool Open(std::string* error);

    // Relays until `stopFd` becomes readable.
    void Run(int stopFd);

private:
    struct Session {
        StreamEnd host;
        StreamEnd controller;
        std::string peer;
        SessionTraffic traffic;
        bool connecting = true;
    };

    void Accept(Clock::time_point now);
    // False once the session has ended.
    bool Service(Session& session, short hostEvents, short controllerEvents);
    bool Connected(Session& session);
    void End(Session& session, const std::string& what, const std::string& detail);
    int PollTimeoutMs(Clock::time_point now) const;

    const SpyOptions& options_;
    TrafficSink& sink_;
    RawLog* log_;
    tools::UniqueFd listener_;
    std::list<Session> sessions_;
    int sessionCount_ = 0;
    std::vector<std::uint8_t> chunk_;
};

}  // namespace talvex::spy
