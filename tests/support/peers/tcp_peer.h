// A scripted controller behind a TCP listener on 127.0.0.1 (or another
// loopback address): the host connects to Port(), the peer accepts one
// connection after another.
#pragma once

#include <cstdint>
#include <vector>

#include "peer_socket.h"
#include "peer_transport.h"
#include "scripted_peer.h"

namespace talvex::test {

class TcpListener : public PeerTransport {
public:
    // Listens on 127.0.0.`host`, on a port the system picks. Throws
    // std::runtime_error.
    explicit TcpListener(std::uint8_t host = 1);
    ~TcpListener() override;

    std::uint16_t Port() const { return port_; }

    // Takes the next connection. Reading or writing before any Accept takes
    // the first connection implicitly, so most scripts never say Accept.
    bool Accept(Deadline deadline) override;
    int Read(std::uint8_t* buffer, int size, Deadline deadline) override;
    bool Write(const std::uint8_t* bytes, int size, Deadline deadline) override;
    void Close() override;

private:
    bool HaveConnection(Deadline deadline);

    PeerSocketLibrary library_;
    PeerSocket listener_ = kNoPeerSocket;
    std::uint16_t port_ = 0;
    PeerSocket current_ = kNoPeerSocket;
    bool accepted_ = false;
    // Connections that are no longer current stay open until the peer ends,
    // so the host sees them end only when it ends them itself.
    std::vector<PeerSocket> earlier_;
};

// The transport is a base so that it is built before the player and
// outlives the player's thread.
class TcpPeer final : public TcpListener, public ScriptedPeer {
public:
    TcpPeer() : ScriptedPeer(static_cast<TcpListener&>(*this)) {}
};

// A loopback port on which nothing listens.
std::uint16_t ClosedLoopbackPort();

}  // namespace talvex::test
