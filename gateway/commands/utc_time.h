// Times as the gateway's JSON writes them: "2026-12-25T02:43:15.095Z".
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace talvex::gateway {

// Accepts UTC with a `T` and a `Z`, with or without up to nine fraction digits.
std::optional<std::chrono::system_clock::time_point> ParseUtcTime(const std::string& text);

}  // namespace talvex::gateway
