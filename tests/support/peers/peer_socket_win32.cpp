/*
 * Carries out the peer's socket calls on Winsock. A PeerSocketLibrary must exist before the first
 * call and outlive the last one, since it holds the library open. Sockets travel as PeerSocket
 * values and are cast back to SOCKET for each call; they stay in blocking mode, so time limits
 * come from the two wait functions.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "peer_socket.h"

namespace talvex::test {
namespace {

SOCKET ToSocket(PeerSocket socket)
{
    return static_cast<SOCKET>(socket);
}

bool WaitFor(PeerSocket socket, short events, int timeoutMs)
{
    WSAPOLLFD entry{ToSocket(socket), events, 0};
    // WSAPoll gives 0 on time-out and SOCKET_ERROR (-1) on failure, and both become false. An
    // error or hang-up on the socket counts as ready.
    return WSAPoll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

PeerSocketLibrary::PeerSocketLibrary()
{
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
}

PeerSocketLibrary::~PeerSocketLibrary()
{
    // Winsock counts start-ups, so each successful one needs its own clean-up. Copying is deleted
    // in the class because a copy would clean up once too often.
    WSACleanup();
}

PeerSocket ListenOnLoopback(std::uint16_t* port, std::uint8_t host)
{
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // SOCKET is unsigned, so a test for a negative value would never hold and the comparison must
    // be with INVALID_SOCKET.
    if (listener == INVALID_SOCKET) {
        return kNoPeerSocket;
    }
    // Port 0 in the zeroed address lets the system choose, and getsockname fills in the choice
    // before it is read below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl((INADDR_LOOPBACK & 0xFFFFFF00U) | host);
    int length = sizeof address;
    // NOLINTBEGIN(*-reinterpret-cast): the sockets API takes the generic address type.
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener);
        return kNoPeerSocket;
    }
    // NOLINTEND(*-reinterpret-cast)
    *port = ntohs(address.sin_port);
    return static_cast<PeerSocket>(listener);
}

bool WaitReadable(PeerSocket socket, int timeoutMs)
{
    // On a listening socket this event means that a connection is ready, so AcceptConnection can
    // follow without a long wait.
    return WaitFor(socket, POLLRDNORM, timeoutMs);
}

bool WaitWritable(PeerSocket socket, int timeoutMs)
{
    return WaitFor(socket, POLLWRNORM, timeoutMs);
}

PeerSocket AcceptConnection(PeerSocket listener)
{
    const SOCKET connection = accept(ToSocket(listener), nullptr, nullptr);
    return connection == INVALID_SOCKET ? kNoPeerSocket : static_cast<PeerSocket>(connection);
}

int ReceiveSome(PeerSocket socket, std::uint8_t* buffer, int size)
{
    // NOLINTNEXTLINE(*-reinterpret-cast): Winsock takes char buffers.
    const int count = recv(ToSocket(socket), reinterpret_cast<char*>(buffer), size, 0);
    return count == SOCKET_ERROR ? -1 : count;
}

int SendSome(PeerSocket socket, const std::uint8_t* bytes, int size)
{
    // NOLINTNEXTLINE(*-reinterpret-cast): Winsock takes char buffers.
    const int count = send(ToSocket(socket), reinterpret_cast<const char*>(bytes), size, 0);
    // A positive count may be below `size`, and the caller then has to send the rest.
    return count == SOCKET_ERROR ? -1 : count;
}

void CloseSocket(PeerSocket socket)
{
    // A Winsock handle is not a file descriptor, so it has to be released with closesocket rather
    // than close.
    closesocket(ToSocket(socket));
}

}  // namespace talvex::test
