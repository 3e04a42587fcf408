// The command byte of every command frame.
#pragma once

#include <cstdint>

namespace talvex::protocol {

inline constexpr std::uint8_t kCmdClock = 0x40;          // '@', sets or reads the clock
inline constexpr std::uint8_t kCmdAcknowledge = 0x41;    // 'A'
inline constexpr std::uint8_t kCmdBuzzerAndLed = 0x42;   // 'B'
inline constexpr std::uint8_t kCmdGetMessage = 0x43;     // 'C', channel or tag
inline constexpr std::uint8_t kCmdClearBuffer = 0x44;    // 'D'
inline constexpr std::uint8_t kCmdConfigure = 0x46;      // 'F'
inline constexpr std::uint8_t kCmdIdentity = 0x47;       // 'G'
inline constexpr std::uint8_t kCmdSetAddress = 0x4B;     // 'K'
inline constexpr std::uint8_t kCmdGetEasMessage = 0x4C;  // 'L'
inline constexpr std::uint8_t kCmdMode = 0x4D;           // 'M'
inline constexpr std::uint8_t kCmdIrDirection = 0x4E;    // 'N'
inline constexpr std::uint8_t kCmdRelay = 0x4F;          // 'O'
inline constexpr std::uint8_t kCmdGetConfig = 0x52;      // 'R'
inline constexpr std::uint8_t kCmdVoiceNotify = 0x57;    // 'W'
inline constexpr std::uint8_t kCmdReaderStatus = 0x5A;   // 'Z'
inline constexpr std::uint8_t kCmdSetDocument = 0x64;    // 'd'
inline constexpr std::uint8_t kCmdSetAlarmRules = 0x66;  // 'f'
inline constexpr std::uint8_t kCmdGetEasStyle = 0x67;    // 'g'
inline constexpr std::uint8_t kCmdGetReadParams = 0x69;  // 'i'
inline constexpr std::uint8_t kCmdSetWorkParams = 0x6A;  // 'j'
inline constexpr std::uint8_t kCmdGetWorkParams = 0x6B;  // 'k'
inline constexpr std::uint8_t kCmdSetReadCount = 0x6E;   // 'n'
inline constexpr std::uint8_t kCmdSetReadParams = 0x71;  // 'q'
inline constexpr std::uint8_t kCmdRulesOrInventory =
    0x72;                                              // 'r': rules without data, inventory with
inline constexpr std::uint8_t kCmdSetEasStyle = 0x73;  // 's'
inline constexpr std::uint8_t kCmdStatistics = 0x74;   // 't'
inline constexpr std::uint8_t kCmdClearStatistics = 0x75;  // 'u'

}  // namespace talvex::protocol
