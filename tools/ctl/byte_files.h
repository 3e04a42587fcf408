// Files of bytes named on the command line; "-" is standard input or output,
// as with every Unix tool.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace talvex::ctl {

inline bool IsStandardStream(const std::string& path)
{
    return path == "-";
}

// The whole content of `path`; empty when it cannot be read.
std::vector<unsigned char> ReadBytes(const std::string& path);

// Replaces the content of `path` with `bytes`; false when that fails.
bool WriteBytes(const std::string& path, std::span<const unsigned char> bytes);

}  // namespace talvex::ctl
