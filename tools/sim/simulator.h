// Plays every controller of the command line from one poll loop: accepts
// hosts, cuts their bytes into frames, answers them through the fault plan,
// runs the traffic through the portal, and stops on SIGINT, SIGTERM or
// SIGHUP. Its log goes to stderr through a queue, so that a reader that
// does not keep up costs log lines (counted), never the controllers.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/accept_gate.h"
#include "common/line_queue.h"
#include "common/poller.h"
#include "common/pty_device.h"
#include "common/unique_fd.h"
#include "sim/controller.h"
#include "sim/fault_plan.h"
#include "sim/host_link.h"
#include "sim/sim_options.h"

namespace talvex::sim {

using tools::PtyDevice;

class Simulator {
public:
    using Clock = std::chrono::steady_clock;

    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens every medium and prints its line on stdout. False, with the
    // reason on stderr, when one cannot be opened.
    bool Open();

    // Runs until SIGINT, SIGTERM or SIGHUP; returns the exit status.
    int Run();

private:
    // One controller and the medium it is reached on.
    struct Station {
        int number;
        Controller controller;
        FaultPlan faults;
        UniqueFd listener;  // TCP only
        std::unique_ptr<PtyDevice> pty;
        std::vector<std::unique_ptr<HostLink>> links;
        Clock::time_point nextPass;
    };

    Station& AddStation(Clock::time_point now);
    void Accept(Station& station);
    void AddLink(Station& station, std::unique_ptr<HostLink> link);
    void OnLink(Station& station, HostLink& link, short events);
    void WatchLinks();
    void AnswerFrames(Station& station, HostLink& link, Clock::time_point now);
    void RunTraffic(Station& station, Clock::time_point now);
    void FlushLinks(Station& station, Clock::time_point now);
    tools::Deadline NextDeadline() const;
    void Log(const Station& station, const std::string& text) const;
    void Trace(const Station& station, const std::string& text) const;

    SimOptions options_;
    UniqueFd stopSignals_;
    tools::Poller poller_;
    std::unique_ptr<tools::LineQueue> log_;
    std::vector<std::unique_ptr<Station>> stations_;
    // Links whose host went away in this round, removed after it.
    std::vector<HostLink*> gone_;
    bool stopped_ = false;
    tools::AcceptGate gate_;
};

}  // namespace talvex::sim
