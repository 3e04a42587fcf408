// What one stored event adds to people counts: the single rule behind the
// web console's counts and the counts on MQTT.
#pragma once

#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "events/event.h"

namespace talvex::gateway {

enum class Counted {
    kNothing,
    kPersonIn,
    kPersonOut,
    kEasAlarm,
};

// A tag or channel message counts the person of a pass (item index 0)
// walking in (direction 1) or out (direction 2); an EAS message counts one
// alarm. Items, other directions, other kinds, frames too short for the
// head and suspected redeliveries count nothing: a redelivered message
// reports a pass already counted.
Counted CountOf(EventKind kind, std::span<const std::uint8_t> raw, bool redeliverySuspected);

// The same for an event as its CloudEvents body carries it.
Counted CountOf(const nlohmann::json& cloudEvent);

}  // namespace talvex::gateway
