/*
 * Gives each session a decoder of its own, made when its first bytes come and dropped at its end.
 * After each change to a decoder that lives on, Refile notes its deadline both by session and in
 * time order. Tick and NextDeadline therefore need only look at the front of the ordered set.
 */
#include "spy/session_decoders.h"

namespace talvex::spy {

TrafficDecoder& SessionDecoders::DecoderOf(int session)
{
    auto found = decoders_.find(session);
    if (found == decoders_.end()) {
        found = decoders_.try_emplace(session, session, sink_, gap_).first;
    }
    return found->second;
}

void SessionDecoders::Refile(int session, const TrafficDecoder& decoder)
{
    // The set is ordered by time, so the old entry can be found only by its old time, which filed_
    // keeps. An entry left behind after End would make at() throw in Tick.
    if (const auto old = filed_.find(session); old != filed_.end()) {
        deadlines_.erase({old->second, session});
        filed_.erase(old);
    }
    if (const std::optional<Clock::time_point> due = decoder.Deadline()) {
        filed_.emplace(session, *due);
        deadlines_.emplace(*due, session);
    }
}

void SessionDecoders::Passed(int session,
                             Direction direction,
                             std::span<const std::uint8_t> bytes,
                             Clock::time_point now)
{
    TrafficDecoder& decoder = DecoderOf(session);
    decoder.Passed(direction, bytes, now);
    Refile(session, decoder);
}

void SessionDecoders::End(int session, Clock::time_point now)
{
    const auto found = decoders_.find(session);
    if (found == decoders_.end()) {
        return;
    }
    found->second.End(now);
    if (const auto old = filed_.find(session); old != filed_.end()) {
        deadlines_.erase({old->second, session});
        filed_.erase(old);
    }
    decoders_.erase(found);
}

void SessionDecoders::EndAll(Clock::time_point now)
{
    while (!decoders_.empty()) {
        End(decoders_.begin()->first, now);
    }
}

void SessionDecoders::Tick(Clock::time_point now)
{
    // Refile replaces or removes the front entry, so the loop gets on only when the decoder's Tick
    // leaves a later deadline or none.
    while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
        const int session = deadlines_.begin()->second;
        TrafficDecoder& decoder = decoders_.at(session);
        decoder.Tick(now);
        Refile(session, decoder);
    }
}

tools::Deadline SessionDecoders::NextDeadline() const
{
    if (deadlines_.empty()) {
        return std::nullopt;
    }
    return deadlines_.begin()->first;
}

}  // namespace talvex::spy
