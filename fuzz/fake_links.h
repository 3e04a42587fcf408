// Links opened through the public exports to controllers of the fake
// platform, on either medium, and a fresh fake for every fuzz input.
#pragma once

#include "fake_platform.h"

namespace talvex::fuzz {

enum class Medium { kSerial, kNet };

// The medium that selector bit 6 picks.
Medium MediumOf(std::uint8_t selector);

// The controller device or listener that the links of `medium` reach.
fake::Endpoint& Controller(Medium medium);

// Opens a link to Controller(medium), which answers the probe; the handle,
// or -1.
int OpenAnswered(Medium medium);

// Closes every link and forgets the fake's devices, scripts, log and clock.
void CloseAllAndReset();

}  // namespace talvex::fuzz
