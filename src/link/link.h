// One link to one controller: its medium, its frame buffers and its address text.
#pragma once

#include <cstdint>
#include <memory>

#include "link/medium.h"
#include "link/protocol.h"
#include "platform/platform.h"

namespace talvex::link {

enum class LinkKind : std::uint8_t { kSerial, kNet };

// A plain record from calloc: the library allocates it without operator new.
// The open functions set the kind together with the medium's handle.
struct Link {
    // The command frame is built here; the receive buffer follows it directly.
    std::uint8_t transmitArea[kTransmitAreaSize];
    std::uint8_t receiveBuffer[kReceiveBufferSize];
    int receiveCount;
    LinkKind kind;
    // The medium's operations, set by the open together with the kind.
    const Medium* medium;
    platform::SerialHandle serialHandle;
    platform::SocketHandle socket;
    // Network links only: the text and the port (its low 16 bits) the link
    // was opened with, which tell the link an open replaces.
    platform::WideText addressText;
    std::uint16_t port;
    // The slot the link is opened in, named in traces and failures.
    int slot;
    // Set once the link has passed its identity probe and entered the table.
    bool inTable;
};

// Frees a link and its address text; closes nothing.
struct FreeLink {
    void operator()(Link* link) const;
};
using LinkOwner = std::unique_ptr<Link, FreeLink>;

// A zeroed link, or an empty owner when memory runs out.
LinkOwner NewLink();

// Empties the receive buffer before a frame goes out.
void ClearReceive(Link& link);

// Hands the first `count` bytes of the receive buffer to `data`, and the
// count to *length.
void CopyReceived(const Link& link, int count, std::uint8_t* data, int* length);

}  // namespace talvex::link
