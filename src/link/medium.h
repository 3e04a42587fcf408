// What a link does through its medium, serial or network: a small table of
// operations that the open fills in, so that everything above it (the
// exchange, the reply assembly, the active data read, the close) never asks
// which medium it has.
#pragma once

#include <cstdint>

namespace talvex::link {

struct Link;

// What ReadChunk gives besides a count of bytes.
inline constexpr int kNoChunk = -1;     // nothing this pass; the limits decide
inline constexpr int kMediumGone = -2;  // closed connection or vanished device: no reply can come

struct Medium {
    // Sends one frame, clearing the receive buffer first: 0 or ERR_COMM.
    int (*sendFrame)(Link& link, const std::uint8_t* frame, int length);
    // One read of a reply's bytes into `into`, which has room for a chunk
    // of the medium: a count (a serial read may bring none), kNoChunk or
    // kMediumGone.
    int (*readChunk)(Link& link, std::uint8_t* into);
    // GetActiveData's read of what the controller sent on its own, through
    // the receive buffer to `data`: a result code, *length written as the
    // medium's contract says.
    int (*readWaiting)(Link& link, std::uint8_t* data, int* length);
    // Closes an open link's medium; a failing close is not reported.
    void (*close)(Link& link);
    // Closes the medium of a link whose identity probe failed.
    void (*abandon)(Link& link);
};

}  // namespace talvex::link
