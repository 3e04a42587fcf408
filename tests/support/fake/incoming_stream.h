// Bytes that a scripted peer sends, each chunk arriving at its own tick of
// the virtual clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace talvex::fake {

// One piece of what a peer sends.
struct Chunk {
    std::vector<std::uint8_t> bytes;
    // Quiet time before these bytes, counted from the previous chunk's arrival.
    std::uint32_t silenceMs = 0;
    // After the bytes the line drops (serial) or the peer closes (network).
    bool hangUp = false;
};
using Script = std::vector<Chunk>;

inline Chunk Data(std::vector<std::uint8_t> bytes, std::uint32_t silenceMs = 0)
{
    return Chunk{std::move(bytes), silenceMs, false};
}

inline Chunk HangUp(std::uint32_t silenceMs = 0)
{
    return Chunk{{}, silenceMs, true};
}

class IncomingStream {
public:
    // The chunks start arriving at `now`, or after everything already on its
    // way: a later script never overtakes an earlier one.
    void Schedule(const Script& script, std::uint32_t now);

    // Bytes that have arrived by `now` and were neither taken nor discarded.
    std::size_t Waiting(std::uint32_t now) const;

    // Moves up to `max` arrived bytes to `buffer`; returns their count.
    std::size_t Take(std::uint8_t* buffer, std::size_t max, std::uint32_t now);

    // The tick of the first byte or hang-up that has not arrived by `now`.
    std::optional<std::uint32_t> NextArrival(std::uint32_t now) const;

    // True once the hang-up has arrived and every byte before it was taken.
    bool HungUp(std::uint32_t now) const;

    // Drops the bytes that have arrived; what is still on its way stays.
    void DiscardWaiting(std::uint32_t now);

    void Clear();

private:
    struct Arrival {
        std::uint32_t tick;
        std::vector<std::uint8_t> bytes;
        std::size_t taken;
        bool hangUp;
    };

    static bool HasArrived(const Arrival& arrival, std::uint32_t now);

    std::deque<Arrival> arrivals_;
};

}  // namespace talvex::fake
