/*
 * Cuts a host's byte stream into frames. Append stores what arrived and its time; Next takes one
 * whole frame or one rejected run from the front and is called until it returns nothing. Expire
 * comes after that, since it gives up everything still held once the stream has been quiet too
 * long. Both take bytes through Consume, which may move the buffer.
 */
#include "sim/frame_reader.h"

#include <algorithm>

#include "command_bytes.h"
#include "common/hex.h"
#include "crc16.h"
#include "frame_layout.h"

namespace talvex::sim {
namespace {

// A host builds its frames in a transmit area of kLargestCommandFrame bytes.
bool PossibleLength(std::uint8_t length)
{
    return length >= protocol::kFrameOverhead && length <= protocol::kLargestCommandFrame;
}

}  // namespace

void FrameReader::Append(std::span<const std::uint8_t> bytes, Clock::time_point now)
{
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    lastByte_ = now;
}

std::optional<ReadResult> FrameReader::Next()
{
    const std::span<const std::uint8_t> pending = Pending();
    if (pending.empty()) {
        return std::nullopt;
    }
    // The search cannot stop at the first byte, which has just failed the same test, so count is
    // at least 1 and the stream moves on. With no possible length byte held, everything is
    // rejected.
    if (!PossibleLength(pending[0])) {
        const auto start = std::find_if(pending.begin(), pending.end(), PossibleLength);
        const auto count = static_cast<std::size_t>(start - pending.begin());
        return Reject(count,
                      "no frame starts with length byte " + tools::HexBytes(pending.subspan(0, 1)));
    }
    const std::size_t length = pending[0];
    if (pending.size() < length) {
        return std::nullopt;
    }
    // The span includes the two stored CRC bytes; over an intact frame the CRC then comes to 0.
    if (protocol::Crc16(pending.subspan(0, length)) != 0) {
        return Reject(length, "bad CRC");
    }
    ReadResult result;
    result.bytes.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
    result.frame.address = pending[protocol::kAddressByte];
    result.frame.command = pending[2];
    result.frame.data.assign(result.bytes.begin() + protocol::kDataStart, result.bytes.end() - 2);
    // Comes last because the span points into the buffer that this may clear or shift.
    Consume(length);
    return result;
}

std::optional<ReadResult> FrameReader::Expire(Clock::time_point now)
{
    if (Held() == 0 || now - lastByte_ < kIncompleteLimit) {
        return std::nullopt;
    }
    return Reject(Held(), "incomplete frame");
}

std::optional<FrameReader::Clock::time_point> FrameReader::Deadline() const
{
    if (Held() == 0) {
        return std::nullopt;
    }
    return lastByte_ + kIncompleteLimit;
}

ReadResult FrameReader::Reject(std::size_t count, std::string reason)
{
    ReadResult result;
    result.rejected = true;
    result.reason = std::move(reason);
    const std::span<const std::uint8_t> pending = Pending();
    result.bytes.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
    Consume(count);
    return result;
}

void FrameReader::Consume(std::size_t count)
{
    start_ += count;
    if (start_ == pending_.size()) {
        pending_.clear();
        start_ = 0;
    } else if (start_ > pending_.size() / 2) {
        // With 100 bytes buffered, a start_ of 50 is left alone and one of 51 moves the last 49 to
        // the front.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
}

}  // namespace talvex::sim
