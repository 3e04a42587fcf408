/*
 * Feeds the bytes of each direction to that direction's splitter and turns the segments that come
 * out into records for the sink. Bytes a splitter still holds are flushed by a pause, by new host
 * traffic or by the end of the session. The two directions share request_: a command sets or
 * clears it, and the next reply frame uses it up. Times must therefore be passed in, and calls
 * made, in the order the traffic went by.
 */
#include "spy/traffic_decoder.h"

#include "command_bytes.h"
#include "frame_layout.h"

namespace talvex::spy {
namespace {

// A host builds a frame of at most its transmit area; a reply is whatever
// a length byte can say, from the shortest frame the host accepts.
constexpr std::size_t kSmallestCommand = protocol::kFrameOverhead;
constexpr std::size_t kLargestCommand = protocol::kLargestCommandFrame;
constexpr std::size_t kSmallestReply = protocol::kSmallestLengthByte;
constexpr std::size_t kLargestReply = 255;

}  // namespace

TrafficDecoder::TrafficDecoder(int session, TrafficSink& sink, Clock::duration gap)
    : session_(session),
      sink_(sink),
      gap_(gap),
      toController_{FrameSplitter(kSmallestCommand, kLargestCommand)},
      toHost_{FrameSplitter(kSmallestReply, kLargestReply)}
{
}

TrafficDecoder::Side& TrafficDecoder::SideOf(Direction direction)
{
    return direction == Direction::kToController ? toController_ : toHost_;
}

void TrafficDecoder::Passed(Direction direction,
                            std::span<const std::uint8_t> bytes,
                            Clock::time_point now)
{
    // Must come before lastByte is renewed and the new bytes are appended, or bytes held past the
    // gap would be joined to the new ones.
    Tick(now);
    if (direction == Direction::kToController) {
        // A host that sends again expects no more of the reply it waited for.
        Flush(Direction::kToHost, "the host sent again", now);
    }
    Side& side = SideOf(direction);
    side.lastByte = now;
    std::vector<Segment> segments;
    side.splitter.Append(bytes, segments);
    Report(direction, segments, now);
}

void TrafficDecoder::Tick(Clock::time_point now)
{
    for (const Direction direction : {Direction::kToController, Direction::kToHost}) {
        const Side& side = SideOf(direction);
        // The test includes equality, so a Tick at exactly the time Deadline() gives already
        // flushes the side.
        if (side.splitter.Holding() && now - side.lastByte >= gap_) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(gap_).count();
            // The record gets the moment the gap ran out, however late Tick is called: last byte
            // at 100 ms and a gap of 50 ms give 150 ms, even when now is 400 ms.
            Flush(direction, "a pause of " + std::to_string(ms) + " ms", side.lastByte + gap_);
        }
    }
}

void TrafficDecoder::End(Clock::time_point now)
{
    Flush(Direction::kToController, "the end of the connection", now);
    Flush(Direction::kToHost, "the end of the connection", now);
    request_.clear();
}

std::optional<Clock::time_point> TrafficDecoder::Deadline() const
{
    std::optional<Clock::time_point> next;
    // The earlier of the two sides wins; a side that holds nothing sets no deadline.
    for (const Side* side : {&toController_, &toHost_}) {
        if (side->splitter.Holding() && (!next || side->lastByte + gap_ < *next)) {
            next = side->lastByte + gap_;
        }
    }
    return next;
}

void TrafficDecoder::Flush(Direction direction, const std::string& why, Clock::time_point now)
{
    std::vector<Segment> segments;
    SideOf(direction).splitter.Flush(why, segments);
    Report(direction, segments, now);
}

void TrafficDecoder::Report(Direction direction,
                            std::vector<Segment>& segments,
                            Clock::time_point now)
{
    for (Segment& segment : segments) {
        // The bytes move out of the segment here, so the code below reads them from the record.
        TrafficRecord record{now, session_, direction, std::move(segment.bytes), {}, {}, {}};
        if (segment.kind == Segment::Kind::kNotFrame) {
            record.reason = std::move(segment.reason);
        } else if (direction == Direction::kToController) {
            record.frame = tools::DescribeCommand(record.bytes);
            // The acknowledgement gets no reply; any other good frame waits for one.
            const bool answered =
                record.frame->crcOk && record.bytes[2] != protocol::kCmdAcknowledge;
            // A command with a bad CRC or an acknowledgement also drops an older request, so a
            // later reply is not timed against it.
            request_ = answered ? record.bytes : std::vector<std::uint8_t>{};
            requestTime_ = now;
        } else {
            record.frame = tools::DescribeReply(record.bytes, request_);
            // The first reply frame takes the request, even if its CRC is bad; a second one gets
            // no sinceRequest. Bytes that are no frame leave the request waiting.
            if (!request_.empty()) {
                record.sinceRequest = now - requestTime_;
                request_.clear();
            }
        }
        sink_.Record(record);
    }
}

}  // namespace talvex::spy
