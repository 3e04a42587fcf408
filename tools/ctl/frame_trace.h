// --trace: every frame the library sends and every chunk it receives, on
// stderr as it happens, with the command's name and whether the CRC checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace talvex::ctl {

// What one traced piece of bytes is: "identity, CRC ok" for a request, "reply
// to identity, status 0x00, CRC bad" for a whole reply, "part of a reply" for
// a chunk that is not a whole frame. `lastCommand` is the command byte of the
// request sent last.
std::string DescribeTraced(std::span<const std::uint8_t> bytes, bool sent, int lastCommand);

// Hands the library a trace function that prints each event as
// "2026-03-14 12:34:56.789 -> 05 00 47 35 36  identity, CRC ok"; "<-" marks bytes
// received and "!!" the library's note on a failure.
void StartTrace();

}  // namespace talvex::ctl
