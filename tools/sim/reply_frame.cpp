/*
 * Builds a complete reply around the data and ends it with its CRC; code that alters the frame
 * afterwards has to call StampCrc again.
 */
#include "sim/reply_frame.h"

#include "command_bytes.h"
#include "crc16.h"
#include "frame_layout.h"

namespace talvex::sim {

std::vector<std::uint8_t> BuildReply(std::uint8_t address,
                                     std::uint8_t status,
                                     std::span<const std::uint8_t> data)
{
    // Longer data is cut, so that the length byte, which counts the whole frame with itself and
    // the CRC, does not overflow.
    const std::size_t size = std::min(data.size(), kMaxReplyData);
    std::vector<std::uint8_t> frame;
    frame.reserve(size + protocol::kFrameOverhead);
    frame.push_back(static_cast<std::uint8_t>(size + protocol::kFrameOverhead));
    frame.push_back(address);
    frame.push_back(status);
    frame.insert(frame.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
    frame.resize(frame.size() + 2);
    StampCrc(frame);
    return frame;
}

void StampCrc(std::vector<std::uint8_t>& frame)
{
    // The last two bytes are overwritten, so the frame must have at least two.
    protocol::StoreCrc16(frame.data(), static_cast<int>(frame.size()) - 2);
}

}  // namespace talvex::sim
