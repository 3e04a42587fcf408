// The messages that one pass through the portal produces.
//
// Channel and tag message ('C'): a 6-byte head (channel, direction, pass
// number low byte, high byte, item index, item count), a flag byte and, when
// the flag is 1, the item's 12-byte product code. Item index 0 is the person
// (flag 0); items 1 to n follow when the reader reads tags.
//
// EAS message ('L'): direction, pass number low byte, high byte, item index,
// then the six clock bytes of the alarm.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/controller_clock.h"
#include "sim/message_queues.h"
#include "sim/scenario.h"

namespace talvex::sim {

inline constexpr std::uint8_t kDirectionIn = 0x01;
inline constexpr std::uint8_t kDirectionOut = 0x02;
inline constexpr std::uint8_t kTagFollows = 0x01;

struct PassMessages {
    std::vector<Message> tag;
    std::vector<Message> eas;
};

// `entering` is the direction that the infrared sensors report; `readTags`
// whether the reader reads the items' tags. An unpaid item carried out
// raises an alarm whatever the sensors say.
PassMessages MessagesFor(const Pass& pass, bool entering, bool readTags, const ClockBytes& clock);

}  // namespace talvex::sim
