/*
 * Converts events to the text and JSON forms that leave the gateway, and reads some of those forms
 * back. ToCloudEvent is where most of it meets: it combines the kind's name, the formatted time,
 * the hex text and the event's id and source into one body. The functions share no changing state;
 * the table of kind names serves both directions of the name lookup.
 */
#include "events/event.h"

#include <array>
#include <cctype>
#include <chrono>
#include <ctime>

namespace talvex::gateway {

namespace {

// The order must follow EventKind, because KindName uses the enum's value as an index and
// KindFromName casts the index back.
constexpr std::array<std::string_view, 5> kKindNames = {"tag", "channel", "eas", "link", "alarm"};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string_view KindName(EventKind kind)
{
    // A value outside the table makes at() throw std::out_of_range instead of reading past its
    // end.
    return kKindNames.at(static_cast<std::size_t>(kind));
}

std::optional<EventKind> KindFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (kKindNames[i] == name) {
            return static_cast<EventKind>(i);
        }
    }
    return std::nullopt;
}

UnixMillis NowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string Rfc3339(UnixMillis time)
{
    const std::time_t seconds = static_cast<std::time_t>(time / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 40> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc);
    std::array<char, 8> millis{};
    // The milliseconds are padded to three digits, so 1005 ms after the epoch ends in "01.005Z".
    std::snprintf(millis.data(), millis.size(), ".%03dZ", static_cast<int>(time % 1000));
    return std::string(text.data(), length) + millis.data();
}

std::string HexText(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Each byte takes two digits and a space, except that the first has no space before it: 0x0A,
    // 0xFF gives "0A FF".
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text.push_back(' ');
        }
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    if (text.empty()) {
        return bytes;
    }
    // Two digits, then a single space before every further pair.
    if ((text.size() + 1) % 3 != 0) {
        // A text of n pairs has 3n - 1 characters, so "0A FF" passes with 5 + 1 = 6. This also
        // guarantees that text[i + 1] exists in the loop below.
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        // The last pair has no separator after it, hence the bounds test before looking for the
        // space.
        if (high < 0 || low < 0 || (i + 2 < text.size() && text[i + 2] != ' ')) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::string EventSource(const std::string& site, const std::string& portal)
{
    return "talvex://" + site + "/" + portal;
}

std::string EventId(const Event& event, const EventOrigin& origin)
{
    // The store's id is part of the text, so equal sequence numbers from two stores with different
    // ids give different event ids.
    return origin.site + "/" + event.portal + "/" + origin.storeId + "/" +
           std::to_string(event.seq);
}

nlohmann::json ToCloudEvent(const Event& event, const EventOrigin& origin, bool historical)
{
    nlohmann::json data = {
        {"portal", event.portal},
        {"seq", event.seq},
        {"received_at", Rfc3339(event.receivedAt)},
        {"historical", historical},
        {"redelivery_suspected", event.redeliverySuspected},
    };
    if (!event.raw.empty()) {
        data["raw"] = HexText(event.raw);
    }
    for (const auto& [key, value] : event.fields.items()) {
        // Copied last, so a field whose key was set above takes the place of that value.
        data[key] = value;
    }
    return {
        {"specversion", "1.0"},
        {"id", EventId(event, origin)},
        {"source", EventSource(origin.site, event.portal)},
        {"type", "io.talvex.portal." + std::string(KindName(event.kind)) + ".v1"},
        {"time", Rfc3339(event.receivedAt)},
        {"datacontenttype", "application/json"},
        {"data", std::move(data)},
    };
}

}  // namespace talvex::gateway
