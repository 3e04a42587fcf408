// Taking the raw bytes a controller sent on its own.
#pragma once

#include <cstdint>

#include "ports/port_context.h"

namespace talvex::link {

// Serial: the bytes waiting now, at most 1000, then both queues emptied;
// 0 or 238, *length written either way. Network: what one receive of at most
// 5000 bytes takes within 1 s; 0 (writing *length), 48 or 238. 55 without a
// usable medium. Bytes pass through the receive buffer to `data`.
int ReadActiveData(CPortContext& port, std::uint8_t* data, int* length);

}  // namespace talvex::link
