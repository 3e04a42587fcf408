/*
 * Carries out the peer's socket calls on POSIX file descriptors. The sockets stay in blocking
 * mode, so a time limit comes from calling WaitReadable or WaitWritable before accepting,
 * receiving or sending. ListenOnLoopback and AcceptConnection hand out descriptors that the caller
 * must give back through CloseSocket.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "peer_socket.h"

namespace talvex::test {
namespace {

int ToFd(PeerSocket socket)
{
    return static_cast<int>(socket);
}

bool WaitFor(PeerSocket socket, short events, int timeoutMs)
{
    pollfd entry{ToFd(socket), events, 0};
    // An error or hang-up on the socket also counts as ready, and the next call on it then reports
    // what happened. A time-out (0) and a failed poll (-1) both give false. A negative time-out
    // would wait without limit.
    return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

// BSD sockets need no start-up; the Winsock build balances one here.
PeerSocketLibrary::PeerSocketLibrary() = default;
PeerSocketLibrary::~PeerSocketLibrary() {}  // NOLINT(modernize-use-equals-default)

PeerSocket ListenOnLoopback(std::uint16_t* port, std::uint8_t host)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return kNoPeerSocket;
    }
    // The port stays 0, which makes bind pick a free one; getsockname below then overwrites
    // `address` with the real port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl((INADDR_LOOPBACK & 0xFFFFFF00U) | host);
    socklen_t length = sizeof address;
    // NOLINTBEGIN(*-reinterpret-cast): the sockets API takes the generic address type.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return kNoPeerSocket;
    }
    // NOLINTEND(*-reinterpret-cast)
    *port = ntohs(address.sin_port);
    return fd;
}

bool WaitReadable(PeerSocket socket, int timeoutMs)
{
    return WaitFor(socket, POLLIN, timeoutMs);
}

bool WaitWritable(PeerSocket socket, int timeoutMs)
{
    return WaitFor(socket, POLLOUT, timeoutMs);
}

PeerSocket AcceptConnection(PeerSocket listener)
{
    const int fd = accept4(ToFd(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? kNoPeerSocket : fd;
}

int ReceiveSome(PeerSocket socket, std::uint8_t* buffer, int size)
{
    for (;;) {
        const ssize_t count = recv(ToFd(socket), buffer, static_cast<std::size_t>(size), 0);
        // A signal that interrupts the wait is no error of the connection, so the read starts
        // again. Other failures return recv's -1.
        if (count >= 0 || errno != EINTR) {
            return static_cast<int>(count);
        }
    }
}

int SendSome(PeerSocket socket, const std::uint8_t* bytes, int size)
{
    // MSG_NOSIGNAL turns a write to a closed connection into -1 instead of a SIGPIPE that would
    // end the process. The count can be less than `size`.
    return static_cast<int>(
        send(ToFd(socket), bytes, static_cast<std::size_t>(size), MSG_NOSIGNAL));
}

void CloseSocket(PeerSocket socket)
{
    close(ToFd(socket));
}

}  // namespace talvex::test
