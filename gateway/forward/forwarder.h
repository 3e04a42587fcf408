// Moves events from the store to every output: per output and portal in
// sequence order, within the output's window, marking them delivered only
// on the output's acknowledgement. While an output holds a backlog of a
// portal, the portal's live EAS alarms go ahead of it. Runs on the loop's
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "events/event.h"
#include "forward/delivery_cursor.h"
#include "forward/output.h"
#include "loop/event_loop.h"
#include "metrics/registry.h"
#include "portal/portal_registry.h"
#include "store/store.h"

namespace talvex::gateway {

class Forwarder {
public:
    // An event older than this when an output takes it counts as historical,
    // as does one stored before this run.
    static constexpr std::chrono::milliseconds kLiveWindow{10000};

    Forwarder(EventLoop& loop,
              Store& store,
              PortalRegistry& registry,
              MetricsRegistry& metrics,
              EventOrigin origin);
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;
    ~Forwarder();

    void AddOutput(std::unique_ptr<Output> output);
    std::vector<std::string> OutputNames() const;

    // `stored` was committed; on the loop's thread.
    void Committed(const StoredEvent& stored);
    // Hands over what every output can take, for every portal: a few
    // portals a turn of the loop, so that what is committed meanwhile (a
    // live alarm) does not wait behind the hand-over of a whole backlog.
    void PumpAll();
    // Deletes what every output delivered and the retention has passed.
    void Prune(std::chrono::hours retention);

private:
    struct Entry {
        std::unique_ptr<Output> output;
        std::map<std::string, DeliveryCursor> cursors;
        // Live EAS alarms committed since the last pump of their portal, the
        // newest at most a window of them: they go ahead of a backlog the
        // output holds, or that piled up while it could take nothing.
        std::map<std::string, std::deque<StoredEvent>> alarms;
    };

    bool Old(const StoredEvent& stored, UnixMillis now) const;
    // Hands over what the output can take; `committed`, when given, is the
    // event just committed, which needs no store read when it is all that
    // is new.
    void Pump(Entry& entry, const std::string& portal, const StoredEvent* committed = nullptr);
    void SendAlarmsAhead(Entry& entry, const std::string& portal, UnixMillis now);
    void OnAcknowledged(Entry& entry, const std::string& portal, std::int64_t seq);
    void OnRewind(Entry& entry, const std::string& portal);
    void UpdateDepth(Entry& entry, const std::string& portal);
    std::set<std::string> KnownPortals();
    void SweepSome();

    EventLoop& loop_;
    Store& store_;
    PortalRegistry& registry_;
    MetricsRegistry& metrics_;
    EventOrigin origin_;
    std::int64_t startPosition_ = 0;  // the store's newest event when this run began
    std::vector<std::unique_ptr<Entry>> entries_;
    EventLoop::TimerId pumpTimer_ = 0;
    // The portals the sweep under way has yet to pump, the last first.
    std::vector<std::string> sweep_;
    bool sweepPosted_ = false;
    bool sweepAgain_ = false;
    // Its continuation, posted to the loop, must not outlive the forwarder.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

}  // namespace talvex::gateway
