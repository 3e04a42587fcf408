/*
 * Formats bytes as spaced hex pairs, and builds the dump's rows on top of that.
 */
#include "common/hex.h"

#include <algorithm>
#include <cstdio>

namespace talvex::tools {

std::string HexBytes(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string HexDump(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t kRow = 16;
    std::string dump;
    for (std::size_t offset = 0; offset < bytes.size(); offset += kRow) {
        const std::span<const std::uint8_t> row =
            bytes.subspan(offset, std::min(kRow, bytes.size() - offset));
        char start[32];
        std::snprintf(start, sizeof start, "  %04zx  ", offset);
        std::string hex = HexBytes(row);
        // A full row is 32 digits and 15 spaces, 47 characters; a shorter last row is padded to
        // that, so the text column stays aligned.
        hex.resize(kRow * 3 - 1, ' ');
        std::string text;
        for (const std::uint8_t byte : row) {
            // Control characters, 0x7F and bytes from 0x80 up become dots, so the dump can't upset
            // a terminal or break its rows.
            text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
        }
        dump.append(start).append(hex).append("  |").append(text).append("|\n");
    }
    return dump;
}

}  // namespace talvex::tools
