/*
 * Tracks one output's progress through one portal as three positions: the mark is at or below the
 * in-order acknowledgement, and that is at or below the last seq sent. Handing over in order
 * raises sent_, Acknowledge raises acked_ and lets Settle move the mark, and Rewind drops sent_
 * and acked_ back to the mark. Events that went ahead sit in ahead_, outside this order, until
 * Settle can fold them in.
 */
#include "forward/delivery_cursor.h"

namespace talvex::gateway {

void DeliveryCursor::Reached(std::int64_t seq)
{
    started_ = true;
    if (seq - 1 > sent_) {
        sent_ = acked_ = marked_ = seq - 1;
    }
}

void DeliveryCursor::ReachedEnd()
{
    started_ = true;
    endKnown_ = true;
    newest_ = std::max(newest_, sent_);
    if (InFlight() == 0) {
        replaying_ = false;
    }
}

bool DeliveryCursor::Historical(bool old)
{
    replaying_ = replaying_ || old;
    return replaying_;
}

void DeliveryCursor::Handed(std::int64_t seq, UnixMillis receivedAt)
{
    PassOver(seq);
    handed_.emplace_back(seq, receivedAt);
}

void DeliveryCursor::PassOver(std::int64_t seq)
{
    sent_ = seq;
    newest_ = std::max(newest_, seq);
}

bool DeliveryCursor::TakesAhead(std::int64_t seq, std::size_t limit) const
{
    return started_ && seq > sent_ && (replaying_ || seq > sent_ + 1) && ahead_.size() < limit;
}

void DeliveryCursor::HandedAhead(std::int64_t seq, UnixMillis receivedAt)
{
    replaying_ = true;
    ahead_[seq] = {receivedAt, false};
}

// A repeated acknowledgement, or an in-order one beyond what was sent, gives an empty result, so
// no event is counted twice.
DeliveryCursor::Acknowledgement DeliveryCursor::Acknowledge(std::int64_t seq)
{
    Acknowledgement result;
    if (const auto ahead = ahead_.find(seq); ahead != ahead_.end()) {
        if (ahead->second.acknowledged) {
            return result;
        }
        ahead->second.acknowledged = true;
        result.receivedAt.push_back(ahead->second.receivedAt);
    } else {
        if (seq <= acked_ || seq > sent_) {
            return result;
        }
        acked_ = seq;
        while (!handed_.empty() && handed_.front().first <= seq) {
            result.receivedAt.push_back(handed_.front().second);
            handed_.pop_front();
        }
    }
    const std::int64_t before = marked_;
    Settle();
    if (marked_ > before) {
        result.mark = marked_;
    }
    return result;
}

// An unacknowledged ahead event below acked_ holds the mark back: with 3 gone ahead and 1, 2 and 4
// acknowledged in order, acked_ is 4 but the mark is 2. Once 3 is acknowledged, the mark becomes
// 4.
void DeliveryCursor::Settle()
{
    std::int64_t mark = acked_;
    for (auto next = ahead_.begin(); next != ahead_.end();) {
        const bool covered = next->first <= acked_;
        if (!next->second.acknowledged) {
            if (covered) {
                mark = next->first - 1;
            }
            break;
        }
        if (!covered) {
            if (next->first != acked_ + 1) {
                break;
            }
            // Right after the in-order stream's end: it counts as acknowledged there.
            acked_ = next->first;
            sent_ = std::max(sent_, acked_);
            mark = acked_;
        }
        next = ahead_.erase(next);
    }
    marked_ = std::max(marked_, mark);
}

void DeliveryCursor::Rewind()
{
    sent_ = acked_ = marked_;
    handed_.clear();
    // Alarms still unacknowledged leave the map, so they come back from the store in order.
    std::erase_if(ahead_, [](const auto& entry) { return !entry.second.acknowledged; });
}

}  // namespace talvex::gateway
