// The durable record of every event: what a supervisor committed before it
// acknowledged, and how far each output has delivered it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "events/event.h"

namespace talvex::gateway {

enum class AppendResult {
    kCommitted,  // durable: the portal may now be acknowledged
    kFull,       // the size limit is reached: nothing written
    kFailed,     // the commit failed: nothing written
};

struct AppendOutcome {
    AppendResult result = AppendResult::kFailed;
    std::string error;          // why, when not committed
    std::int64_t position = 0;  // the event's place in the store's order, once committed
};

// An event as read back, with its place in the store's overall order (which
// a replay across portals resumes from).
struct StoredEvent {
    std::int64_t position = 0;
    Event event;
};

class Store {
public:
    virtual ~Store() = default;

    // The id this store was created with; part of every event id.
    virtual const std::string& StoreId() const = 0;

    // Commits `event` durably, giving it the portal's next sequence number
    // and setting its redelivery_suspected mark, and returns only then. Any
    // thread may call it; calls from several threads are committed together.
    // A portal message (one with raw bytes) is also recorded as the message
    // whose acknowledgement follows, in the same transaction. Alarm events
    // are taken even past the size limit, from a small reserve.
    virtual AppendOutcome Append(Event& event) = 0;

    // Up to `limit` events of `portal` that `output` has not delivered and
    // whose sequence number is above `after`, oldest first.
    virtual std::vector<StoredEvent> Undelivered(const std::string& output,
                                                 const std::string& portal,
                                                 std::int64_t after,
                                                 std::size_t limit) = 0;

    // `output` delivered every event of `portal` up to `seq`. Marks only go
    // forward.
    virtual void MarkDelivered(const std::string& output,
                               const std::string& portal,
                               std::int64_t seq) = 0;

    // Events not yet delivered by `output` for `portal`, and the receive time
    // of the oldest of them.
    struct Depth {
        std::int64_t count = 0;
        std::optional<UnixMillis> oldest;
    };
    virtual Depth OutboxDepth(const std::string& output, const std::string& portal) = 0;

    // Events after `position` in the store's order, of one portal or all.
    virtual std::vector<StoredEvent> EventsAfter(std::int64_t position,
                                                 const std::optional<std::string>& portal,
                                                 std::size_t limit) = 0;

    // Where a reader of the events received at or after `since` starts:
    // every such event comes after this position.
    virtual std::int64_t PositionBeforeReceived(UnixMillis since) = 0;

    // The newest event's position, 0 for an empty store: where a live
    // stream of what comes next starts.
    virtual std::int64_t LatestPosition() = 0;

    // Every portal that has an event in the store.
    virtual std::vector<std::string> Portals() = 0;

    // Deletes events that every output in `outputs` delivered and that were
    // received before `before`; returns how many went.
    virtual std::int64_t Prune(const std::vector<std::string>& outputs, UnixMillis before) = 0;

    // True while the size limit holds back portal messages.
    virtual bool Full() = 0;
};

}  // namespace talvex::gateway
