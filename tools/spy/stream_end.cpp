/*
 * Reads and writes one non-blocking descriptor for a relay. Send puts new bytes behind those
 * already waiting and writes at once, which keeps their order. Flush must be called again once the
 * descriptor takes more, and it also carries out the shutdown that FinishWriting asked for.
 */
#include "spy/stream_end.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace talvex::spy {
namespace {

constexpr std::size_t kChunk = 4096;

}  // namespace

StreamEnd::ReadStatus StreamEnd::Read(std::vector<std::uint8_t>& chunk)
{
    chunk.resize(kChunk);
    while (true) {
        const ssize_t count = read(fd_.Get(), chunk.data(), chunk.size());
        if (count > 0) {
            chunk.resize(static_cast<std::size_t>(count));
            return ReadStatus::kData;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        chunk.clear();
        if (count == 0) {
            errno = 0;  // the end of the stream, no error
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return ReadStatus::kNothing;
        }
        return ReadStatus::kClosed;
    }
}

bool StreamEnd::Send(std::span<const std::uint8_t> bytes)
{
    unsent_.insert(unsent_.end(), bytes.begin(), bytes.end());
    return Flush();
}

bool StreamEnd::Flush()
{
    while (!unsent_.empty()) {
        // SIGPIPE is ignored: a socket whose peer went away fails with EPIPE.
        const ssize_t written = write(fd_.Get(), unsent_.data(), unsent_.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A full descriptor is no failure: the rest stays in unsent_ for the next Flush.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        unsent_.erase(unsent_.begin(), unsent_.begin() + written);
    }
    // Reached only with nothing left unsent. Each later Flush repeats the shutdown, and ENOTCONN
    // counts as done because the connection is already gone.
    return !finishing_ || shutdown(fd_.Get(), SHUT_WR) == 0 || errno == ENOTCONN;
}

bool StreamEnd::FinishWriting()
{
    finishing_ = true;
    return Flush();
}

}  // namespace talvex::spy
