/*
 * Reconstructs from a simulator's log which messages one controller handed out, which of them were
 * acknowledged and whether its queues ended empty. Lines marked "<-" are requests and lines marked
 * "->" are pieces of the reply, so a reply is complete only when the next request or the end of
 * the log is reached.
 */
#include "sim_traffic.h"

#include <optional>
#include <sstream>

#include "command_bytes.h"
#include "crc16.h"

namespace talvex::gateway {

namespace {

Frame ParseHex(const std::string& text)
{
    Frame bytes;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (word.size() != 2) {
            break;  // " after 5 ms"
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

// The reply frame at the end of what was sent (noise may come before it).
std::optional<Frame> TrailingFrame(const Frame& bytes)
{
    // The first byte of a frame is its length and the CRC over a whole frame is 0. With two noise
    // bytes before a 7-byte frame, start 2 matches because 9 - 2 = 7; the CRC rejects noise that
    // merely looks like a length.
    for (std::size_t start = 0; start + 5 <= bytes.size(); ++start) {
        if (bytes[start] == bytes.size() - start) {
            const Frame frame(bytes.begin() + static_cast<long>(start), bytes.end());
            if (protocol::Crc16(frame) == 0) {
                return frame;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

SimTraffic ReadSimTraffic(const std::string& log, int station)
{
    const std::string prefix = "talvex-sim: controller " + std::to_string(station) + ": ";
    SimTraffic traffic;
    std::istringstream lines(log);
    std::string line;
    std::uint8_t command = 0;
    Frame reply;
    std::optional<Frame> lastMessage;
    bool emptyQueue = false;
    bool emptyEas = false;
    const auto finishReply = [&] {
        if (command != protocol::kCmdGetMessage && command != protocol::kCmdGetEasMessage) {
            reply.clear();
            return;
        }
        const std::optional<Frame> frame = TrailingFrame(reply);
        reply.clear();
        if (!frame) {
            return;
        }
        // A non-zero low half of the third byte marks a reply without a message.
        const bool empty = ((*frame)[2] & 0x0F) != 0;
        (command == protocol::kCmdGetMessage ? emptyQueue : emptyEas) = empty;
        if (!empty) {
            traffic.handedOut.push_back(*frame);
            lastMessage = *frame;
        }
    };
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        const std::string text = line.substr(prefix.size());
        if (text.rfind("<- ", 0) == 0) {
            // Must run before `command` is overwritten, because the collected reply answers the
            // previous request.
            finishReply();
            const Frame request = ParseHex(text.substr(3));
            command = request.size() > 2 ? request[2] : 0;
            if (command == protocol::kCmdAcknowledge && lastMessage) {
                traffic.acknowledged.push_back(*lastMessage);
                // Forgotten once acknowledged, so a repeated acknowledge does not count the
                // message twice.
                lastMessage.reset();
            }
        } else if (text.rfind("-> ", 0) == 0) {
            const Frame piece = ParseHex(text.substr(3));
            reply.insert(reply.end(), piece.begin(), piece.end());
        }
    }
    // No request follows the last reply, so it is closed here.
    finishReply();
    // Each flag reflects the latest valid reply to its command; a queue that was never polled
    // leaves this false.
    traffic.drained = emptyQueue && emptyEas;
    return traffic;
}

}  // namespace talvex::gateway
