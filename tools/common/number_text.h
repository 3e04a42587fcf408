// Numbers on the command line: decimal, or hexadecimal with 0x. CLI11's own
// conversion would read a leading 0 as octal, so "08" would fail and "010"
// would be 8; these read them as a person means them.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace talvex::tools {

std::optional<unsigned long> ParseNumber(std::string_view text,
                                         unsigned long max,
                                         unsigned long min = 0);

// A CLI11 transform that checks a number against `min` and `max` and
// rewrites it in decimal for the option's own conversion.
CLI::Validator NumberText(unsigned long max, unsigned long min = 0);

}  // namespace talvex::tools
