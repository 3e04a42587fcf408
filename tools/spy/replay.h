// --replay: decodes a raw log offline, as the live run would have.
#pragma once

#include <string>

#include "spy/spy_options.h"

namespace talvex::spy {

// Prints the log's records on stdout; returns the exit status: 0, or 1 when
// the file cannot be read or holds no raw log.
int Replay(const SpyOptions& options);

}  // namespace talvex::spy
