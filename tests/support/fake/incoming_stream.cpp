/*
 * Keeps one queue of byte chunks and hang-ups in arrival order and answers each question against
 * the `now` that the caller passes in, so nothing here moves the clock. Schedule appends at the
 * back, while Take and DiscardWaiting remove arrived bytes from the front. A hang-up is an entry
 * of its own that stops both of them, and only Clear removes it.
 */
#include "incoming_stream.h"

#include <algorithm>
#include <cstring>

namespace talvex::fake {

bool IncomingStream::HasArrived(const Arrival& arrival, std::uint32_t now)
{
    // Ticks wrap: an arrival up to 2^31 ms behind `now` has happened.
    return static_cast<std::int32_t>(now - arrival.tick) >= 0;
}

void IncomingStream::Schedule(const Script& script, std::uint32_t now)
{
    std::uint32_t tick = now;
    // Only an entry still on its way delays the new script. With the last one due at tick 50, a
    // chunk with 10 ms of silence lands at 60 when `now` is 20, but at 80 when `now` is 70.
    if (!arrivals_.empty() && !HasArrived(arrivals_.back(), now)) {
        tick = arrivals_.back().tick;
    }
    for (const Chunk& chunk : script) {
        tick += chunk.silenceMs;
        if (!chunk.bytes.empty()) {
            arrivals_.push_back({tick, chunk.bytes, 0, false});
        }
        // A chunk with both bytes and a hang-up becomes two entries at the same tick, bytes first,
        // so HungUp stays false until those bytes are gone.
        if (chunk.hangUp) {
            arrivals_.push_back({tick, {}, 0, true});
        }
    }
}

std::size_t IncomingStream::Waiting(std::uint32_t now) const
{
    std::size_t count = 0;
    for (const Arrival& arrival : arrivals_) {
        if (arrival.hangUp || !HasArrived(arrival, now)) {
            break;
        }
        count += arrival.bytes.size() - arrival.taken;
    }
    return count;
}

std::size_t IncomingStream::Take(std::uint8_t* buffer, std::size_t max, std::uint32_t now)
{
    std::size_t count = 0;
    while (count < max && !arrivals_.empty()) {
        Arrival& front = arrivals_.front();
        if (front.hangUp || !HasArrived(front, now)) {
            break;
        }
        const std::size_t part = std::min(max - count, front.bytes.size() - front.taken);
        std::memcpy(buffer + count, front.bytes.data() + front.taken, part);
        count += part;
        front.taken += part;
        // A partly read chunk stays in front: taking 3 of 5 bytes leaves 2 for Waiting to count. A
        // finished one must go, or HungUp would never see the hang-up behind it.
        if (front.taken == front.bytes.size()) {
            arrivals_.pop_front();
        }
    }
    return count;
}

std::optional<std::uint32_t> IncomingStream::NextArrival(std::uint32_t now) const
{
    for (const Arrival& arrival : arrivals_) {
        if (!HasArrived(arrival, now)) {
            return arrival.tick;
        }
    }
    return std::nullopt;
}

bool IncomingStream::HungUp(std::uint32_t now) const
{
    return !arrivals_.empty() && arrivals_.front().hangUp && HasArrived(arrivals_.front(), now);
}

void IncomingStream::DiscardWaiting(std::uint32_t now)
{
    while (!arrivals_.empty() && !arrivals_.front().hangUp && HasArrived(arrivals_.front(), now)) {
        arrivals_.pop_front();
    }
}

void IncomingStream::Clear()
{
    arrivals_.clear();
}

}  // namespace talvex::fake
