// Clock bytes as the controller keeps them (year - 2000, month, day, hour,
// minute, second) and as people write them ("2026-03-14 09:26:53").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace talvex::ctl {

using ClockBytes = std::array<std::uint8_t, 6>;

ClockBytes LocalClockNow();

// Accepts "YYYY-MM-DD HH:MM:SS", with a space or a T, for the years 2000 to 2255.
std::optional<ClockBytes> ParseClock(const std::string& text);

// The date and time ("2026-03-14T09:26:53", the controller's own time, which
// has no zone), or nothing when the bytes are not one.
std::optional<std::string> FormatClock(const ClockBytes& bytes);

// The time now in UTC with milliseconds, "2026-03-14T09:26:53.123Z", for
// event lines.
std::string TimestampNow();

}  // namespace talvex::ctl
