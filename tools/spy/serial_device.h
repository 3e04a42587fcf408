// The controller's real serial device, opened as the host would open it:
// 38400 baud, 8 data bits, even parity, one stop bit, raw, and exclusive,
// so that no other program reads bytes meant for the host.
#pragma once

#include <string>

#include "common/unique_fd.h"

namespace talvex::spy {

// Non-blocking. Invalid, with the reason in `error`, when the device cannot
// be opened, is held by another program (flock or TIOCEXCL), or takes no
// line settings.
tools::UniqueFd OpenSerialDevice(const std::string& path, std::string* error);

}  // namespace talvex::spy
