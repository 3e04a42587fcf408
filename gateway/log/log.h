// One line per event on stderr, which journald stores as one record each.
#pragma once

#include <string_view>

namespace talvex::gateway {

// Writes "talvexd: <text>" and a newline in one write, so lines from
// several threads never interleave.
void LogLine(std::string_view text);

}  // namespace talvex::gateway
