// What a portal produced, as the store keeps it and every output sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvex::gateway {

enum class EventKind { kTag, kChannel, kEas, kLink, kAlarm };

// "tag", "channel", "eas", "link", "alarm": the name in the event type and
// in MQTT topics.
std::string_view KindName(EventKind kind);
std::optional<EventKind> KindFromName(std::string_view name);

// Milliseconds since the Unix epoch, UTC.
using UnixMillis = std::int64_t;

UnixMillis NowMillis();

// "2026-12-25T02:43:15.095Z".
std::string Rfc3339(UnixMillis time);

struct Event {
    std::string portal;
    // Given by the store at commit: 1, 2, 3... per portal, never reused.
    std::int64_t seq = 0;
    EventKind kind = EventKind::kTag;
    UnixMillis receivedAt = 0;
    // Byte-identical to the message whose acknowledgement was the last thing
    // sent to this portal: the controller may be offering it again.
    bool redeliverySuspected = false;
    // The whole reply frame of a portal message; empty for link and alarm.
    std::vector<std::uint8_t> raw;
    // The kind's own fields (head and tag, EAS data, link state and detail,
    // alarm reason), merged into the CloudEvent's data.
    nlohmann::json fields = nlohmann::json::object();
};

// Where an event's id comes from: the site, the portal, the store's creation
// id and the sequence number, so a consumer deduplicates on source + id.
struct EventOrigin {
    std::string site;
    std::string storeId;
};

// The CloudEvents 1.0 structured-mode body. `historical` is set for events
// handed to an output from a backlog rather than live.
nlohmann::json ToCloudEvent(const Event& event, const EventOrigin& origin, bool historical);

std::string EventId(const Event& event, const EventOrigin& origin);
std::string EventSource(const std::string& site, const std::string& portal);

// "0E 01 00 47".
std::string HexText(const std::vector<std::uint8_t>& bytes);
// The other way: "0E 01 00 47" (either case, single spaces) into bytes;
// nothing for any other text.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::string& text);

}  // namespace talvex::gateway
