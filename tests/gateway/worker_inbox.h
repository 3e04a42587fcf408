// An inbox for one portal, "p1", whose calls run on a thread of its own on a
// real link to a simulated controller, as a portal's worker runs them. A test
// can hold calls back to show a command still queued, or take the link down.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "commands/portal_inboxes.h"
#include "library_link.h"
#include "sim_process.h"

namespace talvex::gateway {

class WorkerInbox : public PortalInboxes {
public:
    explicit WorkerInbox(const tools::SimStation& station) : link_(station) {}
    ~WorkerInbox() override;

    bool Knows(const std::string& portal) const override { return portal == "p1"; }

    PostResult Post(const std::string& portal,
                    PortalCall call,
                    std::function<void(Outcome)> done) override;

    void Hold(bool held);
    void SetLinkDown(bool down);
    // Calls queued, and calls that ran (an expired one is queued but not run).
    int Posted();
    int Ran();

private:
    void Work();

    tools::LibraryLink link_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<PortalCall, std::function<void(Outcome)>>> jobs_;
    bool held_ = false;
    bool stopping_ = false;
    bool linkDown_ = false;
    int posted_ = 0;
    int ran_ = 0;
    std::thread worker_{[this] { Work(); }};
};

}  // namespace talvex::gateway
