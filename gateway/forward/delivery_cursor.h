// How far one output has come with one portal's events. Events go over in
// sequence order, except live EAS alarms that go ahead of a backlog; the
// delivered mark only ever covers events that were all acknowledged, so an
// alarm acknowledged early never marks the backlog before it delivered.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "events/event.h"

namespace talvex::gateway {

class DeliveryCursor {
public:
    struct Acknowledgement {
        std::vector<UnixMillis> receivedAt;  // of each event it newly covered
        std::optional<std::int64_t> mark;    // the delivered mark, when it moved
    };

    // Highest seq handed over in order, or passed over because it went ahead.
    std::int64_t Sent() const { return sent_; }
    // Seqs after the last one acknowledged in order, up to Sent().
    std::int64_t InFlight() const { return sent_ - acked_; }
    std::int64_t Mark() const { return marked_; }

    // `seq` was committed: the store holds events up to it.
    void Committed(std::int64_t seq) { newest_ = std::max(newest_, seq); }
    // Whether the store may hold events after Sent(), as far as reading it
    // and what was committed since tell.
    bool MayHaveMore() const { return !endKnown_ || sent_ < newest_; }
    // Whether `seq`, just committed, is the one event the store holds after
    // Sent(): it can be handed over without reading the store.
    bool OnlyNew(std::int64_t seq) const { return endKnown_ && seq == sent_ + 1 && newest_ == seq; }
    // The store's first undelivered event after Sent() is `seq`: those
    // before it were delivered in an earlier run.
    void Reached(std::int64_t seq);
    // The store holds nothing after Sent(): once all of it is acknowledged,
    // the portal has caught up.
    void ReachedEnd();

    // Whether an event handed over in order now is historical. `old` says
    // it is by itself (received long ago, or in an earlier run); once one
    // is, every later one is too, until the portal has caught up, so live
    // events never come after a backlog they would have to overtake.
    bool Historical(bool old);
    void Handed(std::int64_t seq, UnixMillis receivedAt);
    // `seq` went ahead: the in-order stream passes over it.
    bool WentAhead(std::int64_t seq) const { return ahead_.contains(seq); }
    void PassOver(std::int64_t seq);

    // Whether the live alarm `seq` should go ahead: the output holds a
    // backlog of this portal, or there are events before it still to hand
    // over. At most `limit` go ahead before the mark passes them.
    bool TakesAhead(std::int64_t seq, std::size_t limit) const;
    // Everything before it not yet handed over is a backlog from now on.
    void HandedAhead(std::int64_t seq, UnixMillis receivedAt);

    // The output acknowledged the ahead event `seq`, or everything it was
    // handed in order up to `seq`.
    Acknowledgement Acknowledge(std::int64_t seq);

    // What was handed over and not acknowledged is forgotten; the in-order
    // stream starts again after the mark. Alarms acknowledged ahead stay
    // passed over.
    void Rewind();

private:
    struct Ahead {
        UnixMillis receivedAt = 0;
        bool acknowledged = false;
    };

    // Moves the mark over what is acknowledged without a gap.
    void Settle();

    std::int64_t sent_ = 0;
    std::int64_t acked_ = 0;  // acknowledged in order
    std::int64_t marked_ = 0;
    std::int64_t newest_ = 0;  // the newest seq the store is known to hold
    bool endKnown_ = false;    // newest_ is the store's newest
    bool started_ = false;     // read from the store in this run
    bool replaying_ = false;
    // Handed over in order, not yet acknowledged: seq and receive time.
    std::deque<std::pair<std::int64_t, UnixMillis>> handed_;
    // Gone ahead, until the mark passes them.
    std::map<std::int64_t, Ahead> ahead_;
};

}  // namespace talvex::gateway
