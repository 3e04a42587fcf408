// The system's own words for one of its error numbers.
#pragma once

#include <cstddef>

namespace talvex::diagnostics {

// Writes the system's English description of `osError` to `text` (`size` at
// least 1), NUL-terminated, without a final period or line end.
void DescribeOsError(int osError, char* text, std::size_t size);

// What usually helps when a serial device does not open with `osError`, or
// nullptr when there is nothing to say.
const char* DeviceOpenHint(int osError);

}  // namespace talvex::diagnostics
