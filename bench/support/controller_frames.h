// The frames that the benchmarks exchange with the controller at address 0x00.
#pragma once

#include <cstdint>
#include <vector>

#include "answering_peer.h"

namespace talvex::bench {

inline constexpr std::uint8_t kAddress = 0x00;
inline constexpr std::uint8_t kCmdIdentity = 0x47;        // 'G': an 8-byte reply
inline constexpr std::uint8_t kCmdReadParameters = 0x69;  // 'i': a reply of 13 to 255 bytes
inline constexpr int kIdentityReplyLength = 8;
inline constexpr int kLongestReply = 255;

Bytes IdentityRequest();
Bytes ReadParameterRequest();

// The read parameters followed by as many bit-data bytes as make a reply
// of `length` bytes.
Bytes ReadParameterReply(int length);

// Answers to both requests, the read parameters in a reply of `readParameterLength` bytes.
std::vector<Answer> ControllerAnswers(int readParameterLength = kLongestReply);

}  // namespace talvex::bench
