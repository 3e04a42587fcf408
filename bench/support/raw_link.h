// The floors' side of a medium: a plain descriptor to the same answering
// controller, over which the same bytes travel with nothing in between.
#pragma once

#include <cstdint>
#include <string>

#include "bytes.h"

namespace talvex::bench {

class RawLink {
public:
    // A blocking connection to 127.0.0.host:port with TCP_NODELAY set, so
    // that no write waits for an acknowledgement.
    static RawLink Tcp(std::uint16_t port, std::uint8_t host = 1);
    // The pty slave at `path`, blocking; the pair is raw already.
    static RawLink Pty(const std::string& path);

    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;
    ~RawLink();

    bool IsOpen() const { return fd_ >= 0; }

    // Writes `request` whole, then reads until `replyLength` bytes are in `reply`.
    bool RoundTrip(const test::Bytes& request, std::uint8_t* reply, int replyLength) const;

    // One read of at most `size` bytes: the count, 0 at the end, -1 on error.
    int ReadOnce(std::uint8_t* buffer, int size) const;

private:
    explicit RawLink(int fd) : fd_(fd) {}

    int fd_;
};

}  // namespace talvex::bench
