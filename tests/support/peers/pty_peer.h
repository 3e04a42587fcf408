// A scripted controller on a pseudo-terminal: the host opens the slave side
// by its path, the peer works the master side. POSIX only.
#pragma once

#include <string>

#include "peer_transport.h"
#include "scripted_peer.h"

namespace talvex::test {

class PtyDevice : public PeerTransport {
public:
    // Opens a pair with both sides in raw mode, so the line discipline
    // neither echoes nor translates a byte. Throws std::runtime_error.
    PtyDevice();
    ~PtyDevice() override;

    // The slave side, for the host to open.
    const std::string& DevicePath() const { return devicePath_; }

    // Received bytes that wait in the slave's input queue, unread by the host.
    int QueuedBytes() const;
    // Waits until at least `count` bytes wait there; false at the deadline.
    bool WaitUntilQueued(int count, Deadline deadline) const;

    bool Accept(Deadline deadline) override;
    int Read(std::uint8_t* buffer, int size, Deadline deadline) override;
    bool Write(const std::uint8_t* bytes, int size, Deadline deadline) override;
    void Close() override;

private:
    int master_ = -1;
    // Held open so that the queue can be watched and the device lives on
    // between the host's opens and closes.
    int slave_ = -1;
    std::string devicePath_;
};

// The transport is a base so that it is built before the player and
// outlives the player's thread.
class PtyPeer final : public PtyDevice, public ScriptedPeer {
public:
    PtyPeer() : ScriptedPeer(static_cast<PtyDevice&>(*this)) {}
};

}  // namespace talvex::test
