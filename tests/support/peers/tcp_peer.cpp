/*
 * Serves a scripted controller over loopback TCP, with one current connection at a time. Read and
 * Write go through HaveConnection, which accepts the first connection on demand; later ones need
 * an explicit Accept. The accepted_ flag records that a connection was ever taken, and so
 * separates "none yet" from "closed". Sockets replaced by a newer connection are closed in the
 * destructor.
 */
#include "tcp_peer.h"

#include <stdexcept>

namespace talvex::test {

TcpListener::TcpListener(std::uint8_t host)
{
    listener_ = ListenOnLoopback(&port_, host);
    if (listener_ == kNoPeerSocket) {
        throw std::runtime_error("cannot listen on loopback");
    }
}

TcpListener::~TcpListener()
{
    TcpListener::Close();  // this class's own: a subclass is already gone here
    for (const PeerSocket connection : earlier_) {
        CloseSocket(connection);
    }
    CloseSocket(listener_);
}

bool TcpListener::Accept(Deadline deadline)
{
    if (!WaitReadable(listener_, RemainingMs(deadline))) {
        return false;
    }
    const PeerSocket connection = AcceptConnection(listener_);
    if (connection == kNoPeerSocket) {
        return false;
    }
    if (current_ != kNoPeerSocket) {
        earlier_.push_back(current_);
    }
    current_ = connection;
    accepted_ = true;
    return true;
}

bool TcpListener::HaveConnection(Deadline deadline)
{
    // After Close this returns false instead of accepting again, so a script must say Accept to go
    // on with a new connection.
    return accepted_ ? current_ != kNoPeerSocket : Accept(deadline);
}

int TcpListener::Read(std::uint8_t* buffer, int size, Deadline deadline)
{
    if (!HaveConnection(deadline)) {
        // 0 means that nobody connected in time, -1 that the connection was already closed by this
        // side.
        return accepted_ ? -1 : 0;
    }
    if (!WaitReadable(current_, RemainingMs(deadline))) {
        return 0;
    }
    const int count = ReceiveSome(current_, buffer, size);
    // A count of 0 becomes -1, because callers take 0 as a timeout.
    return count > 0 ? count : -1;
}

bool TcpListener::Write(const std::uint8_t* bytes, int size, Deadline deadline)
{
    int sent = 0;
    while (sent < size) {
        // All rounds share one deadline, including the wait for a first connection.
        if (!HaveConnection(deadline) || !WaitWritable(current_, RemainingMs(deadline))) {
            return false;
        }
        const int count = SendSome(current_, bytes + sent, size - sent);
        if (count <= 0) {
            return false;
        }
        sent += count;
    }
    return true;
}

void TcpListener::Close()
{
    if (current_ != kNoPeerSocket) {
        CloseSocket(current_);
        current_ = kNoPeerSocket;
    }
}

std::uint16_t ClosedLoopbackPort()
{
    const PeerSocketLibrary library;
    std::uint16_t port = 0;
    const PeerSocket listener = ListenOnLoopback(&port);
    if (listener == kNoPeerSocket) {
        throw std::runtime_error("cannot listen on loopback");
    }
    // Listening first lets the system pick a free port; after this close nothing listens there
    // until some program binds it again.
    CloseSocket(listener);
    return port;
}

}  // namespace talvex::test
