// The two media the exchange benchmarks run over. Each names the transport
// of its answering controller, the library's open call and the floor's
// plain descriptor, so that one benchmark body serves both.
#pragma once

#include <vector>

#include "answering_peer.h"
#include "controller_frames.h"
#include "library_link.h"
#include "pty_peer.h"
#include "raw_link.h"
#include "tcp_peer.h"

namespace talvex::bench {

using tools::LibraryLink;

struct Tcp {
    using Transport = test::TcpListener;
    static LibraryLink OpenLibrary(Transport& transport)
    {
        return LibraryLink::Net(transport.Port(), "127.0.0.1", kAddress);
    }
    static RawLink OpenRaw(Transport& transport) { return RawLink::Tcp(transport.Port()); }
};

struct Pty {
    using Transport = test::PtyDevice;
    static LibraryLink OpenLibrary(Transport& transport)
    {
        return LibraryLink::Device(transport.DevicePath(), kAddress);
    }
    static RawLink OpenRaw(Transport& transport) { return RawLink::Pty(transport.DevicePath()); }
};

// An answering controller on one medium; the transport is built first and
// outlives the peer's thread.
template <class Medium>
struct Controller {
    // `place` picks the transport where it has a choice: 127.0.0.place for TCP.
    template <class... Place>
    explicit Controller(const std::vector<Answer>& answers, Place... place)
        : transport(place...), peer(transport, answers)
    {
    }

    typename Medium::Transport transport;
    AnsweringPeer peer;
};

}  // namespace talvex::bench
