// One end of a relay: a non-blocking descriptor (socket, pty master or
// serial device) and the bytes that it has not yet taken.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/unique_fd.h"

namespace talvex::spy {

class StreamEnd {
public:
    enum class ReadStatus { kData, kNothing, kClosed };

    explicit StreamEnd(tools::UniqueFd fd) : fd_(std::move(fd)) {}

    int Fd() const { return fd_.Get(); }
    bool Open() const { return fd_.Valid(); }
    void Close() { fd_.Reset(); }

    // One read into `chunk`, resized to what came. kClosed at the end of the
    // stream or on an error, with errno telling which.
    ReadStatus Read(std::vector<std::uint8_t>& chunk);

    // Writes what the descriptor takes at once and keeps the rest for
    // Flush. False when the descriptor fails.
    bool Send(std::span<const std::uint8_t> bytes);
    bool Flush();

    // The other side will send no more: shuts down the writing side of this
    // socket once what waits has gone out, so that the peer reads the end.
    bool FinishWriting();
    bool WritingFinished() const { return finishing_ && unsent_.empty(); }

    // Bytes wait for the descriptor: watch it for POLLOUT, and read no more
    // from the other end until they are gone.
    bool Waiting() const { return !unsent_.empty(); }

private:
    tools::UniqueFd fd_;
    std::vector<std::uint8_t> unsent_;
    bool finishing_ = false;
};

}  // namespace talvex::spy
