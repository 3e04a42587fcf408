// TCP sockets on Linux: BSD sockets, with poll for every wait.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/os_error.h"
#include "platform/platform.h"

namespace talvex::platform {
namespace {

int ToFd(SocketHandle socket)
{
    return socket <= static_cast<SocketHandle>(INT_MAX) ? static_cast<int>(socket) : -1;
}

// Waits until `events` (or a hang-up or error) is reported on `fd`, for at
// most timeoutMs measured on the monotonic tick from the call's start; what
// was reported goes to *reported when it is not NULL.
bool WaitFor(SocketHandle socket, short events, std::uint32_t timeoutMs, short* reported)
{
    const int fd = ToFd(socket);
    if (fd < 0) {
        SetLastOsError(EBADF);
        return false;
    }
    const std::uint32_t start = TickCount();
    for (;;) {
        const std::uint32_t elapsed = TickCount() - start;
        const std::uint32_t remaining = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        pollfd entry{fd, events, 0};
        const int ready =
            poll(&entry, 1, static_cast<int>(std::min<std::uint32_t>(remaining, INT_MAX)));
        if (ready > 0) {
            if (reported != nullptr) {
                *reported = entry.revents;
            }
            // A closed or reset peer, or a descriptor that is no longer open
            // (POLLNVAL), makes the socket "ready": the send or receive that
            // follows fails at once, where "not ready" would spin to the limit.
            return (entry.revents & (events | POLLHUP | POLLERR | POLLNVAL)) != 0;
        }
        if (ready == 0 || errno != EINTR) {
            SetLastOsError(ready == 0 ? 0 : errno);
            return false;
        }
    }
}

// What a recv that returned `received` (>= 0, or -1 with EBADF or ENOTSOCK)
// means: a count, or 0 for a closed connection and, as it never works again,
// for a descriptor closed under the link, so that the caller stops at once.
int Ended(ssize_t received)
{
    if (received > 0) {
        return static_cast<int>(received);
    }
    SetLastOsError(received == 0 ? 0 : errno);
    return 0;
}

// One recv with `flags`, repeated only when a signal interrupted it.
int Receive(SocketHandle socket, std::uint8_t* buffer, int size, int flags)
{
    const int fd = ToFd(socket);
    if (fd < 0 || size < 0 || (buffer == nullptr && size > 0)) {
        SetLastOsError(fd < 0 ? EBADF : EINVAL);
        return -1;
    }
    for (;;) {
        const ssize_t received = recv(fd, buffer, static_cast<std::size_t>(size), flags);
        if (received >= 0 || errno == EBADF || errno == ENOTSOCK) {
            return Ended(received);
        }
        if (errno != EINTR) {
            SetLastOsError(errno);
            return -1;
        }
    }
}

}  // namespace

// POSIX sockets need no library start-up.
void SocketStartup() {}

void SocketCleanup() {}

SocketHandle SocketCreate()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastOsError(errno);
        return kInvalidSocket;
    }
    return static_cast<SocketHandle>(fd);
}

void SocketSetBlocking(SocketHandle socket, bool blocking)
{
    const int fd = ToFd(socket);
    const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
    if (flags < 0) {
        return;
    }
    fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

void SocketSetNoDelay(SocketHandle socket)
{
    const int fd = ToFd(socket);
    const int on = 1;
    if (fd >= 0) {
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
}

ConnectStatus SocketConnect(SocketHandle socket, const char* addressText, std::uint16_t port)
{
    const int fd = ToFd(socket);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (fd < 0 || addressText == nullptr) {
        SetLastOsError(fd < 0 ? EBADF : EINVAL);
        return ConnectStatus::kFailed;
    }
    // inet_addr, as on Windows: the same texts open the same links on both.
    // A text that is no address gives INADDR_NONE, the broadcast address,
    // which no TCP connection reaches.
    address.sin_addr.s_addr = inet_addr(addressText);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return ConnectStatus::kConnected;
    }
    // Only these leave a connection under way. Any other error, a refusal at
    // once included, is final: SO_ERROR may already read 0 afterwards, so a
    // wait for writability must not decide it.
    if (errno == EINPROGRESS || errno == EINTR) {
        return ConnectStatus::kPending;
    }
    SetLastOsError(errno);
    return ConnectStatus::kFailed;
}

bool IsAddressText(const char* addressText)
{
    in_addr address{};
    return addressText != nullptr && inet_aton(addressText, &address) != 0;
}

bool SocketWaitWritable(SocketHandle socket, std::uint32_t timeoutMs)
{
    return WaitFor(socket, POLLOUT, timeoutMs, nullptr);
}

bool SocketAwaitSend(SocketHandle socket, std::uint32_t timeoutMs, bool* bytesWaiting)
{
    short revents = 0;
    *bytesWaiting = false;
    if (!WaitFor(socket, static_cast<short>(POLLOUT | POLLIN), timeoutMs, &revents)) {
        return false;
    }
    *bytesWaiting = (revents & POLLIN) != 0;
    // Readable alone is no writability: the caller drains, then waits.
    return (revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void SocketSetReceiveWait(SocketHandle socket, std::uint32_t timeoutMs)
{
    const int fd = ToFd(socket);
    timeval wait{};
    wait.tv_sec = static_cast<time_t>(timeoutMs / 1000U);
    wait.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000U) * 1000U);
    if (fd >= 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
}

int SocketReceiveWithin(SocketHandle socket,
                        std::uint8_t* buffer,
                        int size,
                        std::uint32_t timeoutMs)
{
    const int fd = ToFd(socket);
    if (fd < 0 || size < 0 || (buffer == nullptr && size > 0)) {
        SetLastOsError(fd < 0 ? EBADF : EINVAL);
        return kNothingWithin;
    }
    const std::uint32_t start = TickCount();
    const ssize_t received = recv(fd, buffer, static_cast<std::size_t>(size), 0);
    if (received >= 0 || errno == EBADF || errno == ENOTSOCK) {
        return Ended(received);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        SetLastOsError(0);
        return kNothingWithin;
    }
    if (errno != EINTR) {
        SetLastOsError(errno);
        return kReceiveFailed;
    }
    // A signal cut the wait short: the rest of it as a readiness wait.
    const std::uint32_t elapsed = TickCount() - start;
    if (elapsed >= timeoutMs || !WaitFor(socket, POLLIN, timeoutMs - elapsed, nullptr)) {
        return kNothingWithin;
    }
    const int count = Receive(socket, buffer, size, MSG_DONTWAIT);
    return count < 0 ? kReceiveFailed : count;
}

bool SocketPendingError(SocketHandle socket, int* error)
{
    const int fd = ToFd(socket);
    int pending = 0;
    socklen_t length = sizeof pending;
    if (fd < 0 || error == nullptr ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
        SetLastOsError(fd < 0 || error == nullptr ? EBADF : errno);
        return false;
    }
    *error = pending;
    return true;
}

int SocketSend(SocketHandle socket, const std::uint8_t* buffer, int size)
{
    const int fd = ToFd(socket);
    if (fd < 0 || size < 0 || (buffer == nullptr && size > 0)) {
        SetLastOsError(fd < 0 ? EBADF : EINVAL);
        return -1;
    }
    for (;;) {
        // MSG_NOSIGNAL: a peer that reset the connection gives EPIPE here
        // instead of a SIGPIPE that would end the host process.
        const ssize_t sent = send(fd, buffer, static_cast<std::size_t>(size), MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<int>(sent);
        }
        if (errno != EINTR) {
            SetLastOsError(errno);
            return -1;
        }
    }
}

int SocketReceiveWaiting(SocketHandle socket, std::uint8_t* buffer, int size)
{
    return Receive(socket, buffer, size, MSG_DONTWAIT);
}

void SocketShutdownSend(SocketHandle socket)
{
    const int fd = ToFd(socket);
    if (fd >= 0) {
        shutdown(fd, SHUT_WR);
    }
}

bool SocketClose(SocketHandle socket)
{
    const int fd = ToFd(socket);
    // Linux releases the descriptor even when close() reports EINTR.
    if (fd >= 0 && (close(fd) == 0 || errno == EINTR)) {
        return true;
    }
    SetLastOsError(fd < 0 ? EBADF : errno);
    return false;
}

}  // namespace talvex::platform
