// The controller's real serial device, opened as the host would open it:
// 38400 baud, 8 data bits, even parity, one stop bit, raw, and exclusive,
// so that no other program reads bytes meant for the host.
#pragma once

#include <string>

#include "common/unique_fd.h"

namespace talvex::spy {

// Non-blocking. Invalid, with the reason in `error`, when the device cannot
// be opened, is held by another open of it (flock or exclusive mode), or
// takes no line settings. A pty, which has no parity bit, is taken with
// everything else set.
tools::UniqueFd OpenSerialDevice(const std::string& path, std::string* error);

// Clears the exclusive mode and the lock of a device from OpenSerialDevice
// before it is closed: the mode belongs to the tty, not the descriptor, and
// would refuse every later open while anyone else keeps it open.
void ReleaseSerialDevice(int fd);

// Whether a device that went away may be looked for again at `path`. Not
// when `path` is a pty's own node (/dev/pts/N): the kernel gives its number
// to the next pty opened, which belongs to someone else. A link to it, as
// talvex-sim --link makes, is looked for again.
bool MayReopen(const std::string& path);

}  // namespace talvex::spy
