// The listening sockets of a tool, which stop being watched while the
// process is out of descriptors (or memory) and are watched again once a
// connection closes, or after a second in case descriptors freed elsewhere.
// An accept that keeps failing would otherwise wake the loop at once, for
// ever, while the hosts wait.
#pragma once

#include <vector>

#include "common/poller.h"

namespace talvex::tools {

class AcceptGate {
public:
    explicit AcceptGate(Poller& poller) : poller_(poller) {}
    ~AcceptGate() { poller_.Cancel(retry_); }
    AcceptGate(const AcceptGate&) = delete;
    AcceptGate& operator=(const AcceptGate&) = delete;

    // A listener, already watched for POLLIN.
    void Add(int listener) { listeners_.push_back(listener); }

    // After an accept (or a socket) that failed with `error`: true, with
    // every listener asleep, when that error is the process running out.
    bool CloseOn(int error);
    bool Closed() const { return closed_; }
    // A connection closed: the listeners are watched again.
    void Open();

private:
    void SetListenerEvents(short events);

    Poller& poller_;
    std::vector<int> listeners_;
    bool closed_ = false;
    Poller::TimerId retry_ = 0;
};

}  // namespace talvex::tools
