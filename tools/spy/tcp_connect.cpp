/*
 * Starts a TCP connection without waiting for it, and later reads from the socket how the attempt
 * came out.
 */
#include "spy/tcp_connect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace talvex::spy {

tools::UniqueFd StartConnect(const tools::TcpEndpoint& to, std::string* error)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(to.port);
    // inet_pton looks up no names, so a host such as "localhost" is refused here.
    if (inet_pton(AF_INET, to.host.c_str(), &address.sin_addr) != 1) {
        *error = "not a dotted IPv4 address: " + to.host;
        return {};
    }
    tools::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1;
    // The steps run in order and stop at the first that fails. EINPROGRESS is the usual answer of
    // a non-blocking connect and counts as started.
    if (!socket.Valid() ||
        setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
         errno != EINPROGRESS)) {
        *error = "cannot connect to " + to.host + ":" + std::to_string(to.port) + ": " +
                 std::strerror(errno);
        return {};
    }
    return socket;
}

int ConnectResult(int socket)
{
    int result = 0;
    socklen_t length = sizeof result;
    // Reading SO_ERROR also clears it, so the result can be had only once.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &result, &length) != 0) {
        return errno;
    }
    return result;
}

}  // namespace talvex::spy
