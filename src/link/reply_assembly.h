// Collecting one reply, chunk by chunk, into a port context's receive buffer.
#pragma once

#include <cstdint>

#include "ports/port_context.h"

namespace talvex::link {

// Reads until the count of bytes held equals the first byte (at least 4).
// Returns 0 with the reply's length in *length and the reply copied to
// `destination` (which may be the receive buffer itself); 48 after 1000 ms
// without a byte, after 2000 ms in all, past 256 bytes held, or when the
// medium is gone; 55 when the port context has no usable medium.
int ReceiveReply(CPortContext& port, std::uint8_t* destination, int* length);

// Searches the incoming bytes for a frame of the length that `command` gets
// (8 for 'G', 6 for 'M', none for others) with status byte 0x00 and a good
// CRC, dropping every byte before it. Limits as ReceiveReply, but 3000 ms in
// all; a frame split over two reads is not found.
int ReceiveReplyOfLength(CPortContext& port, std::uint8_t* destination, int* length, int command);

}  // namespace talvex::link
