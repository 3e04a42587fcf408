// What the gateway knows about one portal at a moment: the record the API,
// the console and MQTT status read.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "events/event.h"

namespace talvex::gateway {

enum class LinkState { kConnecting, kUp, kDown, kDisabled };

// "connecting", "up", "down", "disabled".
const char* LinkStateName(LinkState state);

struct PortalIdentity {
    std::uint8_t address = 0;
    std::array<std::uint8_t, 3> info{};
};

struct PortalCounters {
    std::uint64_t messages = 0;          // committed portal messages
    std::uint64_t acknowledgements = 0;  // sent after a commit
    std::uint64_t exchangeErrors = 0;    // calls that failed on the link
    std::uint64_t reconnects = 0;
    std::uint64_t redeliveriesSuspected = 0;
    std::uint64_t polls = 0;
};

struct StatRecords {
    struct Record {
        std::uint16_t value16 = 0;
        std::uint8_t value8 = 0;
    };
    std::array<Record, 3> stat{};
    UnixMillis readAt = 0;
};

struct PortalState {
    std::string id;
    std::string endpoint;  // "HOST:PORT" or the device path
    LinkState link = LinkState::kConnecting;
    UnixMillis since = 0;   // when `link` last changed
    std::string lastError;  // the library's detail of the last failure
    int lastResult = 0;     // and its result code
    std::optional<PortalIdentity> identity;
    PortalCounters counters;
    std::optional<std::int64_t> clockDriftMs;  // controller minus gateway
    std::optional<StatRecords> stats;
    bool acknowledgementsHeld = false;  // the store is full
    // The longest time from one poll's start to the next since the link
    // came up: the poll interval when nothing holds the worker up.
    std::int64_t longestPollGapMs = 0;
    // Events not yet delivered, per output, with the oldest one's age.
    std::map<std::string, std::int64_t> outboxDepth;
    std::map<std::string, std::int64_t> outboxOldestMs;
};

}  // namespace talvex::gateway
