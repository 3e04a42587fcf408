/*
 * Opens IPv4 listening sockets and accepts connections on them, both as non-blocking descriptors
 * that close on exec.
 */
#include "common/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace talvex::tools {

UniqueFd ListenTcp(const std::string& host,
                   std::uint16_t port,
                   std::uint16_t* boundPort,
                   std::string* error)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only a numeric address is taken; a name such as localhost is refused, as nothing is looked
    // up.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        *error = "not a dotted IPv4 address: " + host;
        return {};
    }
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1;
    socklen_t length = sizeof address;
    if (!socket.Valid() ||
        setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket.Get(), SOMAXCONN) != 0 ||
        getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        *error =
            "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return {};
    }
    *boundPort = ntohs(address.sin_port);
    return socket;
}

UniqueFd AcceptTcp(int listener, std::string* peer)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so it is
    // asked for here.
    UniqueFd connection(accept4(listener, reinterpret_cast<sockaddr*>(&address), &length,
                                SOCK_NONBLOCK | SOCK_CLOEXEC));
    // With no connection waiting the result is invalid and `peer` stays as it was.
    if (connection.Valid()) {
        const int on = 1;
        setsockopt(connection.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        *peer = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
    }
    return connection;
}

}  // namespace talvex::tools
