// A byte stream to one host: an accepted TCP connection or a pty master.
// Incoming bytes go to a FrameReader; outgoing pieces wait in a queue until
// they are due, so a delayed or split reply never holds up the loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "sim/fault_plan.h"
#include "sim/frame_reader.h"

namespace talvex::sim {

using tools::UniqueFd;

class HostLink {
public:
    using Clock = std::chrono::steady_clock;
    enum class Medium { kTcp, kPty };

    // Bytes that the controller sends on its own are dropped while this many
    // wait for a host that does not read.
    static constexpr std::size_t kMostUnsent = std::size_t{64} * 1024;
    // Frames are read and answered only while fewer bytes than this wait,
    // in replies or in frames not yet answered: a host that sends without
    // reading is held back by its own connection, as a real controller's
    // full buffers would hold it, and costs the loop a bounded turn.
    static constexpr std::size_t kMostPending = std::size_t{64} * 1024;

    HostLink(UniqueFd fd, Medium medium, std::string peer);

    int Fd() const { return fd_.Get(); }
    Medium LinkMedium() const { return medium_; }
    const std::string& Peer() const { return peer_; }
    FrameReader& Reader() { return reader_; }

    // Moves what has arrived into the reader, up to kMostPending held.
    // False when the host has gone.
    bool Receive(Clock::time_point now);

    // Whether the host's next frames are to be read and answered now.
    bool TakesFrames() const { return unsent_ < kMostPending; }
    bool TakesBytes() const
    {
        return !hostFinished_ && TakesFrames() && reader_.Held() < kMostPending;
    }

    // Queues the pieces of one reply behind everything queued before.
    void Send(const std::vector<TimedBytes>& pieces, Clock::time_point now);

    // Queues bytes that the controller sends unasked; false when dropped.
    bool SendUnasked(std::vector<std::uint8_t> bytes, Clock::time_point now);

    // Counts one answered frame; returns the count so far.
    unsigned CountFrame() { return ++frames_; }

    // Closes the link once everything queued so far has gone out.
    void CloseWhenSent() { closing_ = true; }
    bool Closing() const { return closing_; }

    // Writes what is due. False when the link is done: closed as asked, the
    // host is gone, or it finished sending and has every reply.
    bool Flush(Clock::time_point now);

    // When the next queued piece falls due, if one waits for its time.
    std::optional<Clock::time_point> NextDue() const;

    // True while the operating system takes no more bytes.
    bool Blocked() const { return blocked_; }

private:
    struct Piece {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
        std::size_t sent = 0;
    };

    void Queue(Clock::time_point due, std::vector<std::uint8_t> bytes);
    long Write(const std::uint8_t* bytes, std::size_t size);

    UniqueFd fd_;
    Medium medium_;
    std::string peer_;
    FrameReader reader_;
    std::deque<Piece> queue_;
    std::size_t unsent_ = 0;
    unsigned frames_ = 0;
    bool closing_ = false;
    bool hostFinished_ = false;  // a TCP host that shut down its sending side
    bool blocked_ = false;
};

}  // namespace talvex::sim
