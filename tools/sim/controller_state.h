// Everything a controller keeps, with the values it starts with; address,
// information bytes and reader connection come from the command line.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace talvex::sim {

// Mode byte of the active mode: messages go out as they happen.
inline constexpr std::uint8_t kActiveMode = 0x01;
// Bit of the infrared direction byte that swaps in and out.
inline constexpr std::uint8_t kIrSwapped = 0x01;

struct ReadParameters {
    std::array<std::uint8_t, 5> values{0x1E, 0x01, 0x02, 0x00, 0x04};
    std::array<std::uint8_t, 2> pair{0x00, 0x64};
    std::uint8_t bitLength = 16;
    std::vector<std::uint8_t> bits{0xFF, 0xFF};
};

// The 16-bit counters; their low bytes fill the 8-bit fields.
struct Statistics {
    std::uint16_t peopleIn = 0;
    std::uint16_t itemsIn = 0;
    std::uint16_t peopleOut = 0;
    std::uint16_t itemsOut = 0;
    std::uint16_t tagsRead = 0;
    std::uint16_t easAlarms = 0;
};

struct ControllerState {
    std::uint8_t address = 0;
    std::array<std::uint8_t, 3> info{};
    std::uint8_t mode = 0x00;
    std::uint8_t irDirection = 0x00;
    bool readerConnected = true;
    std::array<std::uint8_t, 7> config{0x01, 0x02, 0x00, 0x0A, 0x05, 0x00, 0x00};
    ReadParameters readParameters;
    std::array<std::uint8_t, 4> workParameters{0x01, 0x00, 0x05, 0x0A};
    std::array<std::uint8_t, 2> easWorkStyle{0x01, 0x00};
    std::uint8_t alarmRuleParam = 0x00;
    std::array<std::uint8_t, 124> alarmRules{};
    std::uint16_t documentNumber = 0;
    std::vector<std::uint8_t> documentText;
    std::uint16_t readCount = 0;
    std::uint8_t voice = 0;
    std::uint8_t relay = 0;
    std::array<std::uint8_t, 6> buzzerAndLeds{};
    std::uint8_t inventory = 0x01;
    Statistics statistics;
};

}  // namespace talvex::sim
