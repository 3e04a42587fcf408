// Cuts the byte stream from a host into command frames. Frames may arrive
// split over several reads or several in one read; bytes that cannot be a
// frame are handed back as rejected runs, so that one bad frame never stops
// the frames behind it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talvex::sim {

struct CommandFrame {
    std::uint8_t address = 0;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> data;
};

struct ReadResult {
    bool rejected = false;
    CommandFrame frame;               // when not rejected
    std::string reason;               // when rejected
    std::vector<std::uint8_t> bytes;  // the whole frame, or the rejected bytes
};

class FrameReader {
public:
    using Clock = std::chrono::steady_clock;

    // An incomplete frame is given up when no byte has come for this long.
    static constexpr std::chrono::milliseconds kIncompleteLimit{500};

    void Append(std::span<const std::uint8_t> bytes, Clock::time_point now);

    // The complete frame or rejected run at the front of the stream, if any.
    std::optional<ReadResult> Next();

    // Gives up the bytes of an incomplete frame once kIncompleteLimit has passed.
    std::optional<ReadResult> Expire(Clock::time_point now);

    // When Expire will give up the bytes held; nothing when none are held.
    std::optional<Clock::time_point> Deadline() const;

    // Bytes held, of frames complete or not.
    std::size_t Held() const { return pending_.size() - start_; }

private:
    ReadResult Reject(std::size_t count, std::string reason);
    std::span<const std::uint8_t> Pending() const { return std::span(pending_).subspan(start_); }
    void Consume(std::size_t count);

    // The bytes from start_ on are held; those before it were taken, and
    // are erased in one go once they are the larger part, so that taking
    // frames one by one costs each byte once.
    std::vector<std::uint8_t> pending_;
    std::size_t start_ = 0;
    Clock::time_point lastByte_{};
};

}  // namespace talvex::sim
