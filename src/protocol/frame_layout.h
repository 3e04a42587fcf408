// Where each byte of a frame lies, and the lengths the protocol fixes: the
// wire facts that the library, the simulator, the spy and talvexctl share.
#pragma once

namespace talvex::protocol {

// A frame: Len, Adr, Cmd or Status, data, CRC low, CRC high.
inline constexpr int kFrameOverhead = 5;
// The longest command frame a host sends; its data is at most
// kLargestCommandData bytes.
inline constexpr int kLargestCommandFrame = 190;
inline constexpr int kLargestCommandData = kLargestCommandFrame - kFrameOverhead;

// Byte positions, in command and reply frames alike.
inline constexpr int kLenByte = 0;
inline constexpr int kAddressByte = 1;
inline constexpr int kStatusByte = 2;
inline constexpr int kDataStart = 3;

// The smallest length byte of a frame that holds anything: Len, Adr, Cmd
// and a CRC.
inline constexpr int kSmallestLengthByte = 4;

// The replies of fixed length: to the identity command and to the mode
// command.
inline constexpr int kIdentityReplyLength = 8;
inline constexpr int kModeReplyLength = 6;

}  // namespace talvex::protocol
