// The TCP relay: each host that connects to the listening socket gets a
// session with a connection of its own to the controller. A side that
// finishes sending has its end passed on as a half-close; the session ends
// when both sides have finished, when either fails, when the controller
// cannot be reached in time, or when the line has been idle too long. The
// listener stays, so a host may come back; several hosts may be connected
// at once, up to a cap.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/accept_gate.h"
#include "common/poller.h"
#include "common/unique_fd.h"
#include "spy/session_traffic.h"
#include "spy/spy_options.h"
#include "spy/stream_end.h"

namespace talvex::spy {

class TcpRelay {
public:
    TcpRelay(const SpyOptions& options, const TrafficTaps& taps, tools::Poller& poller);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // Listens, reports where, and starts accepting in the poller's loop;
    // false, with the reason in `error`, when it cannot.
    bool Open(std::string* error);

private:
    struct Session {
        int number;
        StreamEnd host;
        StreamEnd controller;
        std::string peer;
        SessionTraffic traffic;
        bool connecting = true;
        bool hostDone = false;        // the host sends no more
        bool controllerDone = false;  // the controller sends no more
        Clock::time_point lastByte;
        tools::Poller::TimerId timer = 0;  // the connect, then the idle time-out
    };

    void Accept();
    void Start(tools::UniqueFd host, std::string peer, Clock::time_point now);
    void OnHost(int number, short events);
    void OnController(int number, short events);
    void Connected(Session& s);
    void ConnectTimedOut(int number);
    void IdleCheck(int number);
    // False once the session has ended.
    bool Pass(Session& s, bool fromHost);
    void Watch(Session& s);
    void End(Session& s, const std::string& what, const std::string& detail);
    void ResumeAfterBacklog();

    const SpyOptions& options_;
    const TrafficTaps& taps_;
    tools::Poller& poller_;
    tools::UniqueFd listener_;
    std::map<int, std::unique_ptr<Session>> sessions_;
    int sessionCount_ = 0;
    tools::AcceptGate gate_;
    bool limitReported_ = false;
    tools::Poller::TimerId backlogCheck_ = 0;
    std::vector<std::uint8_t> chunk_;
};

}  // namespace talvex::spy
