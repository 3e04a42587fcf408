// One message fetched from a portal's queues, with its whole reply frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "config/config.h"
#include "events/event.h"

namespace talvex::gateway {

struct FetchedMessage {
    EventKind kind = EventKind::kTag;
    std::vector<std::uint8_t> raw;  // Len Adr S data CRC
    nlohmann::json fields = nlohmann::json::object();
};

struct FetchResult {
    int result = 0;  // the library's result; 0 also when the queue was empty
    std::optional<FetchedMessage> message;
};

// Asks for the oldest EAS message.
FetchResult FetchEasMessage(int handle, std::uint8_t address);
// Asks for the oldest tag or channel message, read as `source` says.
FetchResult FetchQueueMessage(int handle, std::uint8_t address, MessageSource source);

// The reply frame the library checked, rebuilt from its fields: the CRC is
// the only part not handed over, and it follows from the rest.
std::vector<std::uint8_t> ReplyFrame(std::uint8_t address,
                                     std::uint8_t code,
                                     std::uint8_t flags,
                                     const std::uint8_t* data,
                                     std::size_t length);

}  // namespace talvex::gateway
