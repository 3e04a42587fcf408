// The controller that the native peer plays on a pty, as both the peer and
// the Windows tests see it. Its address and data are full of the bytes that
// software flow control (0x11 XON, 0x13 XOFF) and null stripping would
// swallow.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace talvex::wine_peer {

inline constexpr std::uint8_t kAddress = 0x13;
inline constexpr std::array<std::uint8_t, 3> kInfo{0x11, 0x13, 0x00};

// Raw bytes that the controller sends on its own right after an
// acknowledgement ('A'): the three bytes above between a counter.
inline constexpr std::array<std::uint8_t, 37> kActiveData = [] {
    std::array<std::uint8_t, 37> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = i % 2 == 0 ? kInfo[i / 2 % kInfo.size()] : static_cast<std::uint8_t>(i);
    }
    return bytes;
}();

// The peer logs every frame it receives as one line: the COM port number,
// then the bytes in hex.
inline std::string LogLine(int port, std::span<const std::uint8_t> frame)
{
    std::string line = std::to_string(port);
    for (const std::uint8_t byte : frame) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        line += hex;
    }
    return line;
}

}  // namespace talvex::wine_peer
