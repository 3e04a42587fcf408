// Collecting one reply, chunk by chunk, into a link's receive buffer.
#pragma once

#include "link/link.h"

namespace talvex::link {

// Where a reply length is asked for: the reply's own length byte decides.
inline constexpr int kByLengthByte = -1;

// Reads until the count of bytes held equals the first byte (at least 4).
// 0 with the reply and its length in the receive buffer; ERR_COMM after
// 1000 ms without a byte, after 2000 ms in all, past 256 bytes held, or when
// the medium is gone.
int ReceiveReply(Link& link);

// Searches the incoming bytes for a frame of `length` bytes with status byte
// 0x00 and a good CRC, dropping every byte before it; a frame split over
// reads is found once its last byte is in. Limits as ReceiveReply, but
// 3000 ms in all and no limit on the bytes held.
int ReceiveFixedReply(Link& link, int length);

}  // namespace talvex::link
