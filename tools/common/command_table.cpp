/*
 * Maps a command byte to its name and to a function that gives the data length it should have.
 * Most rows use a fixed length; the others work it out from the data they are handed, which may be
 * cut short. The functions only compute a length, and the caller compares it with the real size.
 */
#include "common/command_table.h"

#include <algorithm>
#include <iterator>

#include "command_bytes.h"
#include "frame_layout.h"

namespace talvex::tools {
namespace {

// Ignores the data; the parameter is there so that fixed and varying lengths share one function
// pointer type.
template <std::size_t kLength>
std::size_t Fixed(std::span<const std::uint8_t> /*data*/)
{
    return kLength;
}

// 0x00, number low, number high, N, then N document bytes.
std::size_t DocumentLength(std::span<const std::uint8_t> data)
{
    // Data too short to hold N gives 4, which can't equal its size, so it shows as a mismatch. N =
    // 10 gives 14.
    return data.size() < 4 ? 4 : 4 + std::size_t{data[3]};
}

// Five bytes, the pair, the bit length, then the bytes that hold the bits.
std::size_t ReadParametersLength(std::span<const std::uint8_t> data)
{
    // Bits are rounded up to whole bytes: a bit length of 12 gives (12 + 7) / 8 = 2, so 10 in all.
    return data.size() < 8 ? 8 : 8 + (std::size_t{data[7]} + 7) / 8;
}

// Without data it reads the alarm rules; with one byte it sets the inventory.
std::size_t RulesOrInventoryLength(std::span<const std::uint8_t> data)
{
    // Sizes 0 and 1 give themselves back and so match; 5 bytes give 1, a mismatch.
    return std::min<std::size_t>(data.size(), 1);
}

constexpr CommandShape kCommands[] = {
    {protocol::kCmdClock, "clock", Fixed<6>},
    {protocol::kCmdAcknowledge, "acknowledge", Fixed<0>},
    {protocol::kCmdBuzzerAndLed, "buzzer and LEDs", Fixed<6>},
    {protocol::kCmdGetMessage, "channel or tag message", Fixed<0>},
    {protocol::kCmdClearBuffer, "clear buffer", Fixed<0>},
    {protocol::kCmdConfigure, "set configuration", Fixed<7>},
    {protocol::kCmdIdentity, "identity", Fixed<0>},
    {protocol::kCmdSetAddress, "set address", Fixed<2>},
    {protocol::kCmdGetEasMessage, "EAS message", Fixed<0>},
    {protocol::kCmdMode, "mode", Fixed<1>},
    {protocol::kCmdIrDirection, "infrared direction", Fixed<1>},
    {protocol::kCmdRelay, "relay", Fixed<1>},
    {protocol::kCmdGetConfig, "get configuration", Fixed<0>},
    {protocol::kCmdVoiceNotify, "voice prompt", Fixed<2>},
    {protocol::kCmdReaderStatus, "reader connection", Fixed<0>},
    {protocol::kCmdSetDocument, "document", DocumentLength},
    {protocol::kCmdSetAlarmRules, "set alarm rules", Fixed<125>},
    {protocol::kCmdGetEasStyle, "get EAS work style", Fixed<0>},
    {protocol::kCmdGetReadParams, "get read parameters", Fixed<0>},
    {protocol::kCmdSetWorkParams, "set work parameters", Fixed<4>},
    {protocol::kCmdGetWorkParams, "get work parameters", Fixed<0>},
    {protocol::kCmdSetReadCount, "read count", Fixed<3>},
    {protocol::kCmdSetReadParams, "set read parameters", ReadParametersLength},
    {protocol::kCmdRulesOrInventory, "alarm rules or inventory", RulesOrInventoryLength},
    {protocol::kCmdSetEasStyle, "set EAS work style", Fixed<2>},
    {protocol::kCmdStatistics, "statistics", Fixed<0>},
    {protocol::kCmdClearStatistics, "clear statistics", Fixed<0>},
};

}  // namespace

const CommandShape* FindCommand(std::uint8_t command)
{
    const auto* found =
        std::find_if(std::begin(kCommands), std::end(kCommands),
                     [command](const CommandShape& shape) { return shape.command == command; });
    // Points into the static table, so the caller never frees it and may keep it.
    return found == std::end(kCommands) ? nullptr : found;
}

}  // namespace talvex::tools
