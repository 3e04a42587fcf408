// --trace: every frame the library sends and every chunk it receives, on
// stderr as it happens, with the command's name and whether the CRC checks.
#pragma once

namespace talvex::ctl {

// Hands the library a trace function that prints each event as
// "2026-03-14 12:34:56.789 -> 05 00 47 35 36  identity, CRC ok"; "<-" marks bytes
// received and "!!" the library's note on a failure.
void StartTrace();

}  // namespace talvex::ctl
