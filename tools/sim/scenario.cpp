/*
 * Draws every pass from one random stream, so the order and number of draws are part of what a
 * seed means: adding or moving one changes the traffic after it.
 */
#include "sim/scenario.h"

namespace talvex::sim {
namespace {

constexpr unsigned kChannels = 2;
constexpr unsigned kMostItems = 3;
constexpr unsigned kPaidOutOfTen = 6;
// The header byte of a 96-bit product code.
constexpr std::uint8_t kEpcHeader = 0x30;

}  // namespace

Scenario::Scenario(std::uint32_t seed) : random_(seed) {}

Pass Scenario::Next()
{
    Pass pass;
    // The first pass is number 1, and 65535 is followed by 0.
    pass.sequence = ++sequence_;
    pass.entering = random_() % 2 == 0;
    pass.channel = static_cast<std::uint8_t>(1 + random_() % kChannels);
    const unsigned itemCount = random_() % (kMostItems + 1);
    for (unsigned i = 0; i < itemCount; ++i) {
        CarriedItem item{};
        item.epc[0] = kEpcHeader;
        for (std::size_t b = 1; b < item.epc.size(); ++b) {
            item.epc[b] = static_cast<std::uint8_t>(random_());
        }
        // Someone entering makes no draw here, since || stops at a true left side; going out, a
        // draw of 0 to 5 out of 0 to 9 means paid.
        item.paid = pass.entering || random_() % 10 < kPaidOutOfTen;
        pass.items.push_back(item);
    }
    return pass;
}

}  // namespace talvex::sim
