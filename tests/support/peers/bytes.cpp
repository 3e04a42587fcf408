/*
 * Turns hex text into bytes and back, and builds, joins and cuts byte strings. The functions share
 * no state and return new values, and what ToHex writes can be read again by Hex.
 */
#include "bytes.h"

#include <stdexcept>

namespace talvex::test {
namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    throw std::invalid_argument("not a hex digit in a byte string");
}

}  // namespace

Bytes Hex(std::string_view text)
{
    Bytes bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // Checked before text[i + 1] is read. A space inside a pair passes this test but makes
        // HexDigit throw, so "4 7" is rejected while "47" and "47 35" are accepted.
        if (i + 1 >= text.size()) {
            throw std::invalid_argument("odd number of hex digits in a byte string");
        }
        // The first digit is the high half: "47" gives 4 * 16 + 7 = 71, which is 0x47.
        bytes.push_back(static_cast<std::uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
        i += 2;
    }
    return bytes;
}

std::string ToHex(const Bytes& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

Bytes Sequence(std::uint8_t first, std::size_t count)
{
    Bytes bytes(count);
    std::uint8_t value = first;
    for (std::uint8_t& byte : bytes) {
        // The unsigned byte wraps by itself: three bytes from 0xFE are FE, FF, 00.
        byte = value++;
    }
    return bytes;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count)
{
    // There is no range check, so `from + count` must not exceed the size of `bytes`.
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

}  // namespace talvex::test
