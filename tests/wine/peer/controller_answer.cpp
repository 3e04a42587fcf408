/*
 * Checks a received frame and builds the bytes the played controller sends back, with the CRC of a
 * reply stored last, over everything before it.
 */
#include "controller_answer.h"

#include <algorithm>

#include "crc16.h"
#include "played_controller.h"

namespace talvex::wine_peer {
namespace {

constexpr std::uint8_t kCmdAcknowledge = 0x41;
constexpr std::uint8_t kCmdIdentity = 0x47;
constexpr std::size_t kFrameOverhead = 5;

std::vector<std::uint8_t> Reply(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> reply(kFrameOverhead + data.size());
    reply[0] = static_cast<std::uint8_t>(reply.size());
    reply[1] = kAddress;
    reply[2] = 0x00;
    std::copy(data.begin(), data.end(), reply.begin() + 3);
    protocol::StoreCrc16(reply.data(), static_cast<int>(reply.size() - 2));
    return reply;
}

}  // namespace

std::vector<std::uint8_t> Answer(std::span<const std::uint8_t> frame)
{
    // A CRC taken over a whole frame, its own CRC included, comes to 0 when intact. The length
    // test comes first so that frame[2] exists.
    if (frame.size() < kFrameOverhead || protocol::Crc16(frame) != 0) {
        return {};
    }
    switch (frame[2]) {
        case kCmdIdentity:
            return Reply(kInfo);
        case kCmdAcknowledge:
            return {kActiveData.begin(), kActiveData.end()};
        default:
            // A 7-byte frame carries 7 - 5 = 2 data bytes, from index 3.
            return Reply(frame.subspan(3, frame.size() - kFrameOverhead));
    }
}

}  // namespace talvex::wine_peer
