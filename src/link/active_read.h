// Taking the raw bytes a controller sent on its own.
#pragma once

#include <cstdint>

namespace talvex::link {

// Serial: the bytes waiting now, at most 1000, then both queues emptied;
// 0 or ERR_NO_DATA, *length written either way. Network: what one receive of
// at most 5000 bytes takes within 1 s; 0 (writing *length), ERR_COMM or
// ERR_NO_DATA. ERR_INVALID_HANDLE for a handle without a link, then
// ERR_INVALID_ARGUMENT for a NULL `data` or `length`. Bytes pass through the
// receive buffer to `data`.
int ReadActiveData(int linkHandle, std::uint8_t* data, int* length);

}  // namespace talvex::link
