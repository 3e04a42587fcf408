// The controller's end of one medium, as a script drives it. Every call
// that waits takes a deadline, so a peer never hangs a test.
#pragma once

#include <chrono>
#include <cstdint>

namespace talvex::test {

using PeerClock = std::chrono::steady_clock;
using Deadline = PeerClock::time_point;

// Milliseconds left until `deadline`, 0 once it has passed.
int RemainingMs(Deadline deadline);

class PeerTransport {
public:
    PeerTransport() = default;
    PeerTransport(const PeerTransport&) = delete;
    PeerTransport& operator=(const PeerTransport&) = delete;
    virtual ~PeerTransport() = default;

    // Makes the next incoming connection the current one. A serial device is
    // a single lasting connection, so it returns true at once.
    virtual bool Accept(Deadline deadline) = 0;

    // Reads up to `size` bytes of the current connection: the count, 0 when
    // the deadline passed first, -1 when the connection has ended.
    virtual int Read(std::uint8_t* buffer, int size, Deadline deadline) = 0;

    // Writes all `size` bytes before the deadline; false when it could not.
    virtual bool Write(const std::uint8_t* bytes, int size, Deadline deadline) = 0;

    // Ends the current connection from the controller's side.
    virtual void Close() = 0;
};

}  // namespace talvex::test
