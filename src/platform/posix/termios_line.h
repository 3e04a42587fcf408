// The line settings of a POSIX serial device.
#pragma once

#include "platform/platform.h"

namespace talvex::platform {

// Reads the tty's line, applies `settings` and a binary-safe line to it
// (as SerialSetLine describes) and writes it back. False when the device
// cannot be read or the settings have no termios form or do not hold.
bool ApplyLine(int fd, const LineSettings& settings);

}  // namespace talvex::platform
