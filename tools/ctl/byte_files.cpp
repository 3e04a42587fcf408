/*
 * Moves whole byte sequences between memory and a named file or standard stream, reporting a
 * failed open, read or write as a FileError. Both directions choose the stream, transfer, save
 * errno, close, and only then throw. Standard input stays open, and standard output is flushed
 * instead of closed.
 */
#include "ctl/byte_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "ctl/system.h"

namespace talvex::ctl {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error)
{
    throw FileError("cannot " + what + " " +
                    (IsStandardStream(path) ? "the standard stream" : path) + ": " +
                    std::strerror(error));
}

}  // namespace

std::vector<unsigned char> ReadBytes(const std::string& path, std::size_t limit)
{
    std::FILE* file = stdin;
    if (IsStandardStream(path)) {
        UseBinaryMode(stdin);
    } else if (file = std::fopen(path.c_str(), "rb"); file == nullptr) {
        Fail("read", path, errno);
    }
    std::vector<unsigned char> bytes(limit + 1);
    const std::size_t count = std::fread(bytes.data(), 1, bytes.size(), file);
    // errno is copied before fclose can overwrite it. A short count without ferror is simply the
    // end of the file.
    const int error = std::ferror(file) != 0 ? errno : 0;
    if (file != stdin) {
        std::fclose(file);
    }
    if (error != 0) {
        Fail("read", path, error);
    }
    bytes.resize(count);
    return bytes;
}

void WriteBytes(const std::string& path, std::span<const unsigned char> bytes)
{
    std::FILE* file = stdout;
    if (IsStandardStream(path)) {
        // Text already given to cout must go out before the bytes written through stdout, or their
        // order could change.
        std::cout.flush();
        UseBinaryMode(stdout);
    } else if (file = std::fopen(path.c_str(), "wb"); file == nullptr) {
        Fail("write", path, errno);
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : errno;
    if (file == stdout) {
        // Buffered bytes may fail only at the flush or close, so both count as part of the write;
        // the first error is kept.
        if (std::fflush(file) != 0 && error == 0) {
            error = errno;
        }
    } else if (std::fclose(file) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0 || !written) {
        Fail("write", path, error != 0 ? error : EIO);
    }
}

}  // namespace talvex::ctl
