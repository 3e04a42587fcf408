// The few socket calls the TCP peer makes, over BSD sockets or Winsock.
// Everything operating-system specific about the peer lives behind these.
#pragma once

#include <cstdint>

namespace talvex::test {

// A socket descriptor or a Winsock SOCKET, widened.
using PeerSocket = std::intptr_t;
inline constexpr PeerSocket kNoPeerSocket = -1;

// Keeps the socket library started (Winsock needs it; POSIX does nothing).
class PeerSocketLibrary {
public:
    PeerSocketLibrary();
    PeerSocketLibrary(const PeerSocketLibrary&) = delete;
    PeerSocketLibrary& operator=(const PeerSocketLibrary&) = delete;
    ~PeerSocketLibrary();
};

// A listening socket on 127.0.0.`host` and a port that the system picks,
// written to *port. kNoPeerSocket on failure.
PeerSocket ListenOnLoopback(std::uint16_t* port, std::uint8_t host = 1);

// Waits at most `timeoutMs` until the socket is readable (or, for a
// listener, has a connection to accept) or writable. False on time-out.
bool WaitReadable(PeerSocket socket, int timeoutMs);
bool WaitWritable(PeerSocket socket, int timeoutMs);

// kNoPeerSocket when the accept failed.
PeerSocket AcceptConnection(PeerSocket listener);

// The count received (> 0), 0 when the host closed the connection, -1 on error.
int ReceiveSome(PeerSocket socket, std::uint8_t* buffer, int size);

// The count sent, or -1. A host that closed its end never raises a signal.
int SendSome(PeerSocket socket, const std::uint8_t* bytes, int size);

void CloseSocket(PeerSocket socket);

}  // namespace talvex::test
