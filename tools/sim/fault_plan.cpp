/*
 * Turns a finished reply into the timed pieces that go out, with the configured faults applied. A
 * status replacement comes first and also reaches replies not selected for other faults. A
 * selected reply is then dropped, or corrupted, prefixed with noise and split, in that order.
 */
#include "sim/fault_plan.h"

#include <algorithm>

#include "command_bytes.h"
#include "frame_layout.h"
#include "sim/reply_frame.h"

namespace talvex::sim {

FaultPlan::FaultPlan(FaultOptions options, std::uint32_t seed)
    : options_(std::move(options)), random_(seed)
{
}

std::vector<TimedBytes> FaultPlan::Shape(std::uint8_t command, std::vector<std::uint8_t> reply)
{
    if (const auto status = options_.statusFor.find(command); status != options_.statusFor.end()) {
        reply[protocol::kStatusByte] = status->second;
        // Without a new CRC the host would see a damaged frame instead of the chosen status.
        StampCrc(reply);
    }
    if (!Selected(command)) {
        return {{std::chrono::milliseconds{0}, std::move(reply)}};
    }
    if (options_.drop) {
        return {};
    }
    if (options_.corruptCrc) {
        reply.back() ^= 0xA5;
    }
    std::vector<std::uint8_t> wire(options_.noiseBytes);
    std::generate(wire.begin(), wire.end(),
                  [this] { return static_cast<std::uint8_t>(random_()); });
    wire.insert(wire.end(), reply.begin(), reply.end());

    const std::size_t chunk = options_.splitBytes == 0 ? wire.size() : options_.splitBytes;
    std::vector<TimedBytes> pieces;
    for (std::size_t start = 0; start < wire.size(); start += chunk) {
        const std::size_t end = std::min(wire.size(), start + chunk);
        const auto index = static_cast<long>(pieces.size());
        // Five bytes split by 2, with a delay of 100 ms and a pause of 20, leave as 2, 2 and 1
        // bytes at 100, 120 and 140 ms.
        pieces.push_back({options_.delay + index * options_.splitPause,
                          {wire.begin() + static_cast<std::ptrdiff_t>(start),
                           wire.begin() + static_cast<std::ptrdiff_t>(end)}});
    }
    return pieces;
}

bool FaultPlan::Selected(std::uint8_t command)
{
    if (!options_.commands.empty() && options_.commands.count(command) == 0) {
        return false;
    }
    // Replies to unlisted commands do not advance the count. With `every` at 3 the third and sixth
    // are hit; it must not be 0.
    ++selectedCount_;
    return selectedCount_ % options_.every == 0;
}

}  // namespace talvex::sim
