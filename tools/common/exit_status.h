// The exit status of a bad command line, the same in every tool (sysexits'
// EX_USAGE).
#pragma once

namespace talvex::tools {

inline constexpr int kUsageError = 64;

}  // namespace talvex::tools
