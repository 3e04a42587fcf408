// Today's people counts of each announced portal on the broker: read from
// the store on the loop after each commit, published as they change but at
// most once a second per portal (the latest count always follows), once
// more when the day turns, and at once when a portal is announced (on every
// connect).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "counts/today_counts.h"
#include "loop/event_loop.h"

namespace talvex::gateway {

class CountPublisher {
public:
    // Puts one portal's counts on the broker, if it is there.
    using Publish =
        std::function<void(const std::string& portal, const PortalCount&, const LocalDay&)>;

    // Starts reading the day's events from `store`; both must outlive it.
    CountPublisher(EventLoop& loop, Store& store, Publish publish);
    CountPublisher(const CountPublisher&) = delete;
    CountPublisher& operator=(const CountPublisher&) = delete;
    ~CountPublisher();

    // The store committed events. On the loop's thread, as all of it.
    void Committed();
    // Publishes `portal`'s counts now (once they are read up to date) and
    // from now on as they change.
    void Announce(const std::string& portal);

private:
    void ReadSome();
    void Tick();
    // Publishes the portals whose counts changed and whose last
    // publication is a second old.
    void Flush();
    void PublishOne(const std::string& portal);

    struct Announced {
        std::chrono::steady_clock::time_point last{};
        bool due = false;
    };

    EventLoop& loop_;
    TodayCounts counts_;
    Publish publish_;
    std::map<std::string, Announced> announced_;
    bool reading_ = false;  // a read is posted or under way
    bool ready_ = false;    // the counts caught up with the store once
    EventLoop::TimerId tick_ = 0;
};

}  // namespace talvex::gateway
