// Files of bytes named on the command line; "-" is standard input or output,
// as with every Unix tool.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvex::ctl {

inline bool IsStandardStream(const std::string& path)
{
    return path == "-";
}

// A file that could not be read or written: "cannot write x.bin: No space left on device".
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// At most `limit` + 1 bytes of `path`, so that a caller can tell a file that
// is too long without reading all of it (/dev/zero has no end).
std::vector<unsigned char> ReadBytes(const std::string& path, std::size_t limit);

// Replaces the content of `path` with `bytes`; every write and the close are
// checked.
void WriteBytes(const std::string& path, std::span<const unsigned char> bytes);

}  // namespace talvex::ctl
