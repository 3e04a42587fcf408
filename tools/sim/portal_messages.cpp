/*
 * Turns one pass into its messages: one for the person, one for each item when tags are read, and
 * one alarm for each unpaid item carried out. Three unpaid items going out with tags read make
 * four tag messages and three alarms.
 */
#include "sim/portal_messages.h"

namespace talvex::sim {

PassMessages MessagesFor(const Pass& pass, bool entering, bool readTags, const ClockBytes& clock)
{
    const std::uint8_t direction = entering ? kDirectionIn : kDirectionOut;
    // Pass 258 is 0x0102 and is sent as 0x02, 0x01.
    const auto sequenceLow = static_cast<std::uint8_t>(pass.sequence & 0xFF);
    const auto sequenceHigh = static_cast<std::uint8_t>(pass.sequence >> 8);
    const auto itemCount = static_cast<std::uint8_t>(pass.items.size());

    PassMessages messages;
    messages.tag.push_back(
        {pass.channel, direction, sequenceLow, sequenceHigh, 0, itemCount, 0x00});
    for (std::size_t i = 0; i < pass.items.size(); ++i) {
        const CarriedItem& item = pass.items[i];
        const auto index = static_cast<std::uint8_t>(i + 1);
        if (readTags) {
            Message tag{pass.channel, direction, sequenceLow, sequenceHigh,
                        index,        itemCount, kTagFollows};
            tag.insert(tag.end(), item.epc.begin(), item.epc.end());
            messages.tag.push_back(std::move(tag));
        }
        // Tests the true direction of the pass; the entering parameter is what the sensors report
        // and just fills the direction byte.
        if (!pass.entering && !item.paid) {
            Message alarm{direction, sequenceLow, sequenceHigh, index};
            alarm.insert(alarm.end(), clock.begin(), clock.end());
            messages.eas.push_back(std::move(alarm));
        }
    }
    return messages;
}

}  // namespace talvex::sim
