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
    if (pending_.empty()) {
        return std::nullopt;
    }
    if (!PossibleLength(pending_[0])) {
        const auto start = std::find_if(pending_.begin(), pending_.end(), PossibleLength);
        const auto count = static_cast<std::size_t>(start - pending_.begin());
        return Reject(count, "no frame starts with length byte " +
                                 tools::HexBytes(std::span(pending_.data(), 1)));
    }
    const std::size_t length = pending_[0];
    if (pending_.size() < length) {
        return std::nullopt;
    }
    if (protocol::Crc16({pending_.data(), length}) != 0) {
        return Reject(length, "bad CRC");
    }
    ReadResult result;
    result.bytes.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    result.frame.address = pending_[protocol::kAddressByte];
    result.frame.command = pending_[2];
    result.frame.data.assign(result.bytes.begin() + protocol::kDataStart, result.bytes.end() - 2);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    return result;
}

std::optional<ReadResult> FrameReader::Expire(Clock::time_point now)
{
    if (pending_.empty() || now - lastByte_ < kIncompleteLimit) {
        return std::nullopt;
    }
    return Reject(pending_.size(), "incomplete frame");
}

std::optional<FrameReader::Clock::time_point> FrameReader::Deadline() const
{
    if (pending_.empty()) {
        return std::nullopt;
    }
    return lastByte_ + kIncompleteLimit;
}

ReadResult FrameReader::Reject(std::size_t count, std::string reason)
{
    ReadResult result;
    result.rejected = true;
    result.reason = std::move(reason);
    result.bytes.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    return result;
}

}  // namespace talvex::sim
