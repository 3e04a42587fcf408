#include "spy/frame_splitter.h"

#include "common/hex.h"
#include "crc16.h"

namespace talvex::spy {
namespace {

// No frame is longer than its one length byte says; bytes further back
// than this from the newest can start none that is still to come.
constexpr std::size_t kLongestFrame = 255;
// Held bytes beyond this many are noise for sure and are shown at once.
constexpr std::size_t kMostHeld = 4 * kLongestFrame;

}  // namespace

FrameSplitter::FrameSplitter(std::size_t smallest, std::size_t largest)
    : smallest_(smallest), largest_(largest)
{
}

bool FrameSplitter::PossibleLength(std::uint8_t length) const
{
    return length >= smallest_ && length <= largest_;
}

void FrameSplitter::Append(std::span<const std::uint8_t> bytes, std::vector<Segment>& out)
{
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    std::size_t start = 0;
    while (start < held_.size()) {
        const std::size_t length = held_[start];
        const std::size_t end = start + length;
        if (PossibleLength(held_[start]) && end > tried_ && end <= held_.size() &&
            protocol::Crc16({held_.data() + start, length}) == 0) {
            if (start > 0) {
                // A run whose length byte spans it exactly was a frame whose CRC broke.
                const bool badFrame = held_[0] == start && PossibleLength(held_[0]);
                Emit(start, badFrame ? Segment::Kind::kBadCrc : Segment::Kind::kNotFrame,
                     badFrame ? "" : "noise before a frame", out);
            }
            Emit(length, Segment::Kind::kFrame, "", out);
            // Starts behind the frame were tried only for frames ending
            // where the earlier bytes ended.
            start = 0;
            continue;
        }
        ++start;
    }
    tried_ = held_.size();
    if (held_.size() > kMostHeld) {
        Emit(held_.size() - kLongestFrame, Segment::Kind::kNotFrame, "noise, no frame in it", out);
    }
}

void FrameSplitter::Flush(const std::string& why, std::vector<Segment>& out)
{
    if (held_.empty()) {
        return;
    }
    const std::size_t size = held_.size();
    const std::uint8_t length = held_[0];
    if (length == size && PossibleLength(length)) {
        Emit(size, Segment::Kind::kBadCrc, "", out);
    } else if (PossibleLength(length) && length > size) {
        Emit(size, Segment::Kind::kNotFrame,
             "cut short: the length byte says " + std::to_string(length) + ", " +
                 std::to_string(size) + " came before " + why,
             out);
    } else if (PossibleLength(length)) {
        Emit(size, Segment::Kind::kNotFrame,
             "no frame: the length byte says " + std::to_string(length) + ", no CRC fits", out);
    } else {
        Emit(size, Segment::Kind::kNotFrame,
             "no frame: no frame starts with " + tools::HexBytes(std::span(held_.data(), 1)), out);
    }
}

void FrameSplitter::Emit(std::size_t count,
                         Segment::Kind kind,
                         std::string reason,
                         std::vector<Segment>& out)
{
    const auto end = held_.begin() + static_cast<std::ptrdiff_t>(count);
    out.push_back({kind, {held_.begin(), end}, std::move(reason)});
    held_.erase(held_.begin(), end);
    tried_ = tried_ > count ? tried_ - count : 0;
}

}  // namespace talvex::spy
