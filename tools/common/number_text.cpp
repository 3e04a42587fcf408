/*
 * Reads numbers within limits from command line text: ParseNumber does the parsing, and NumberText
 * wraps it in a CLI11 validator that hands the option plain decimal, so 0x1F arrives as 31.
 */
#include "common/number_text.h"

#include <charconv>

namespace talvex::tools {

std::optional<unsigned long> ParseNumber(std::string_view text,
                                         unsigned long max,
                                         unsigned long min)
{
    int base = 10;
    // A bare "0x" has only two characters, so it stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // The whole text must be used up: "12a" stops at the a, and a value too large for unsigned
    // long comes back as an error.
    if (text.empty() || error != std::errc{} || stop != end || value > max || value < min) {
        return std::nullopt;
    }
    return value;
}

CLI::Validator NumberText(unsigned long max, unsigned long min)
{
    return CLI::Validator(
        [max, min](std::string& text) -> std::string {
            const std::optional<unsigned long> value = ParseNumber(text, max, min);
            if (!value) {
                return "expected a number from " + std::to_string(min) + " to " +
                       std::to_string(max) + " (decimal or 0x hex), got " + text;
            }
            text = std::to_string(*value);
            return {};
        },
        "");
}

}  // namespace talvex::tools
