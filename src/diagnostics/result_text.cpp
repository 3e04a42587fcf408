// GetResultText: one text per value 0..255, all made by the compiler, so the
// call reads a constant table and needs neither a lock nor a per-thread
// buffer.
#include <cstddef>

#include "Talvex.h"

namespace {

// MakeTexts fills one fixed-size row per code at compile time: the named sentence where NamedText
// has one, a controller status for the other codes from 1 to 15, and a numbered fallback for the
// rest. Append and AppendNumber advance a shared length, so each piece continues where the last
// one stopped. GetResultText only checks the range and returns a row's address, so callers share
// the text and must not free it.
constexpr int kCodes = 256;
// Room for the longest text and its NUL. A longer text would index past its row, which constant
// evaluation rejects, so the build stops.
constexpr std::size_t kTextSize = 112;

struct ResultTexts {
    char text[kCodes][kTextSize];
};

constexpr void Append(char* to, std::size_t& length, const char* from)
{
    while (*from != '\0') {
        to[length++] = *from++;
    }
    to[length] = '\0';
}

constexpr void AppendNumber(char* to, std::size_t& length, int number)
{
    // Digits come out lowest first and are written back in reverse: 255 is stored as 5, 5, 2 and
    // appended as "255".
    char digits[4] = {};
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0) {
        to[length++] = digits[--count];
    }
    to[length] = '\0';
}

constexpr const char* NamedText(int code)
{
    switch (code) {
        case RESULT_OK:
            return "RESULT_OK: the call did what it was asked";
        case ERR_COMM:
            return "ERR_COMM: a send, receive or open failed or timed out, or the link is of "
                   "the other kind";
        case ERR_CRC:
            return "ERR_CRC: the reply arrived whole but its CRC was wrong";
        case ERR_INVALID_HANDLE:
            return "ERR_INVALID_HANDLE: the handle is outside 1 to 255 or names no open link";
        case ERR_NO_DATA:
            return "ERR_NO_DATA: no active data was waiting, or the link is closed";
        case ERR_INVALID_ARGUMENT:
            return "ERR_INVALID_ARGUMENT: an argument the frame cannot carry, or a NULL "
                   "pointer; nothing was sent";
        default:
            return nullptr;
    }
}

constexpr ResultTexts MakeTexts()
{
    ResultTexts texts{};
    for (int code = 0; code < kCodes; ++code) {
        char* text = texts.text[code];
        std::size_t length = 0;
        // The name is tried first, so a named code never gets the status or unknown wording.
        if (const char* named = NamedText(code); named != nullptr) {
            Append(text, length, named);
        } else if (code >= 1 && code <= 15) {
            Append(text, length, "CONTROLLER_STATUS: the controller answered with status ");
            AppendNumber(text, length, code);
        } else {
            Append(text, length, "unknown result ");
            AppendNumber(text, length, code);
        }
    }
    return texts;
}

constexpr ResultTexts kTexts = MakeTexts();

}  // namespace

const char* GetResultText(int Result)
{
    if (Result < 0 || Result >= kCodes) {
        return "unknown result outside 0 to 255";
    }
    return kTexts.text[Result];
}
