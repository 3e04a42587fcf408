// Byte strings as tests write them: "05 00 47 35 36".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::test {

using Bytes = std::vector<std::uint8_t>;

// Parses pairs of hex digits; spaces between the pairs are optional. Throws
// std::invalid_argument on anything else, so a typo in a test fails loudly.
Bytes Hex(std::string_view text);

// "05 00 47 35 36"; an empty string for no bytes.
std::string ToHex(const Bytes& bytes);

// The parts one after the other.
Bytes Concat(std::initializer_list<Bytes> parts);

// `count` bytes counting up from `first`, wrapping after 0xFF.
Bytes Sequence(std::uint8_t first, std::size_t count);

// The `count` bytes of `bytes` from position `from` on.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count);

// What an out-parameter holds before a call that should not write it.
inline constexpr std::uint8_t kUnwritten = 0xA5;
// The ControllerAddr a host passes where the controller's answer must not land.
inline constexpr std::uint8_t kCallerAddress = 0x5A;

}  // namespace talvex::test
