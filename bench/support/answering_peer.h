// A controller that answers every request at once with the reply set for its
// command byte, for as long as it lives, over any peer transport. A scripted
// peer plays a fixed number of steps and records every request; a benchmark
// needs an open-ended number of exchanges that cost the peer nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "bytes.h"
#include "peer_transport.h"

namespace talvex::bench {

using talvex::test::Bytes;

// (command byte, whole reply frame)
using Answer = std::pair<std::uint8_t, Bytes>;

class AnsweringPeer {
public:
    // Starts answering on a thread of its own. A request whose command has no
    // answer gets none. When the host ends a connection, the next one is taken.
    AnsweringPeer(test::PeerTransport& transport, const std::vector<Answer>& answers);
    AnsweringPeer(const AnsweringPeer&) = delete;
    AnsweringPeer& operator=(const AnsweringPeer&) = delete;
    // Stops within one polling slice; the transport stays as it is.
    ~AnsweringPeer();

private:
    void Serve();
    void AnswerFrames(std::uint8_t* frames, int* held);

    test::PeerTransport& transport_;
    std::array<Bytes, 256> replies_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace talvex::bench
