/*
 * Moves one chunk between two stream ends and tells the caller whether to go on.
 */
#include "spy/forward.h"

namespace talvex::spy {

ForwardResult Forward(StreamEnd& from,
                      StreamEnd& to,
                      Direction direction,
                      SessionTraffic& traffic,
                      std::vector<std::uint8_t>& chunk)
{
    const StreamEnd::ReadStatus status = from.Read(chunk);
    if (status == StreamEnd::ReadStatus::kNothing) {
        return ForwardResult::kNothing;
    }
    if (status == StreamEnd::ReadStatus::kClosed) {
        return ForwardResult::kSourceClosed;
    }
    const bool sent = to.Send(chunk);
    // The chunk is recorded even when sending failed, and its time is taken after the send, so it
    // includes any delay there.
    traffic.Passed(direction, chunk, Clock::now());
    return sent ? ForwardResult::kMoved : ForwardResult::kSinkFailed;
}

}  // namespace talvex::spy
