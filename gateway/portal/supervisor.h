// One portal's worker: a thread named after the portal that opens its link,
// polls its queues, commits each message before acknowledging it, runs the
// portal's commands between polls and reconnects with backoff. The library
// opens and closes beside calls on other links, and only this worker calls
// on its own link, so the workers share no lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "config/config.h"
#include "metrics/registry.h"
#include "portal/backoff.h"
#include "portal/command_inbox.h"
#include "portal/portal_registry.h"
#include "store/store.h"

namespace talvex::gateway {

struct SupervisorTiming {
    std::chrono::milliseconds statsInterval{60000};
    std::chrono::milliseconds clockInterval{300000};
    std::chrono::milliseconds clockDriftAlarm{5000};
    std::chrono::milliseconds reconnectInitial{500};
    std::chrono::milliseconds reconnectMax{30000};
};

SupervisorTiming TimingOf(const Config& config);

struct SupervisorContext {
    Store* store = nullptr;
    PortalRegistry* registry = nullptr;
    MetricsRegistry* metrics = nullptr;
    // Called on the worker's thread after each commit, with the event as
    // committed.
    std::function<void(const StoredEvent&)> committed;
};

// The metric families the workers write; registered once per registry.
void DescribePortalMetrics(MetricsRegistry& metrics);

class Supervisor {
public:
    // Starts the worker. The portal must be in the registry with `inbox`.
    Supervisor(PortalConfig portal,
               SupervisorTiming timing,
               SupervisorContext context,
               std::shared_ptr<CommandInbox> inbox);
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;
    // Stops the worker and waits for it; the link is closed.
    ~Supervisor();

    const PortalConfig& Portal() const { return portal_; }

    // Asks the worker to stop after its current call.
    void RequestStop();

private:
    enum class Step { kContinue, kReconnect };

    void Run();
    bool Open();
    void Close();
    Step Poll();
    Step DrainQueues();
    Step Fetch(bool eas, bool& gotOne);
    Step Commit(Event& event, bool& acknowledged);
    Step Failure(int result);
    Step Failure(int result, const std::string& detail);
    void RunJobs(bool up);
    void ReadIdentity();
    void ReadStatistics();
    void ReadClock();
    void SetLink(LinkState state, int result, const std::string& detail);
    void Record(EventKind kind, nlohmann::json fields);
    // Waits until `deadline`, a stop or a posted job; true unless stopping.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);
    void Wake();
    std::string LastDetail() const;
    Labels PortalLabels() const { return {{"portal", portal_.id}}; }

    PortalConfig portal_;
    SupervisorTiming timing_;
    SupervisorContext context_;
    std::shared_ptr<CommandInbox> inbox_;
    Backoff backoff_;

    int handle_ = -1;
    std::uint8_t address_ = 0;
    bool failed_ = false;  // an exchange failed: the link is opened again
    bool exchangedSinceOpen_ = false;
    bool held_ = false;  // acknowledgements held back: the store is full
    bool reportedDown_ = false;
    bool clockAlarm_ = false;
    bool identityKnown_ = false;
    int lastResult_ = 0;
    std::string lastDetail_;
    std::optional<std::chrono::steady_clock::time_point> lastPoll_;
    std::chrono::steady_clock::time_point nextStats_;
    std::chrono::steady_clock::time_point nextClock_;

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace talvex::gateway
