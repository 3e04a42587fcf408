/*
 * Opens a socket or pty descriptor and times nothing itself: it just moves a request out and a
 * reply of known length back. A failed open leaves -1 in the object, which IsOpen() reports and
 * the destructor skips. The descriptor is blocking, so a reply shorter than expected holds
 * RoundTrip until more bytes, the end or an error come.
 */
#include "raw_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvex::bench {
namespace {

int ConnectLoopback(std::uint16_t port, std::uint8_t host)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Keeps the 127.0.0 part and puts `host` in the last byte: 5 gives 127.0.0.5.
    address.sin_addr.s_addr = htonl((INADDR_LOOPBACK & 0xFFFFFF00U) | host);
    // NOLINTNEXTLINE(*-reinterpret-cast): the sockets API takes the generic address type.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

RawLink RawLink::Tcp(std::uint16_t port, std::uint8_t host)
{
    return RawLink(ConnectLoopback(port, host));
}

RawLink RawLink::Pty(const std::string& path)
{
    return RawLink(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
}

RawLink::~RawLink()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool RawLink::RoundTrip(const test::Bytes& request, std::uint8_t* reply, int replyLength) const
{
    if (write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    // A reply may come in pieces, say 3 bytes and then 5 of 8, so each read asks only for what is
    // left.
    for (int held = 0; held < replyLength;) {
        const int count = ReadOnce(reply + held, replyLength - held);
        if (count <= 0) {
            return false;
        }
        held += count;
    }
    return true;
}

int RawLink::ReadOnce(std::uint8_t* buffer, int size) const
{
    return static_cast<int>(read(fd_, buffer, static_cast<std::size_t>(size)));
}

}  // namespace talvex::bench
