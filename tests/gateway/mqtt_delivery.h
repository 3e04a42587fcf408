// What a consumer on the broker received against what the gateway's store
// holds: every stored event at least once, duplicates only with an equal id
// and the same content, and each portal's events first seen in order, its
// live ones and its historical ones apart.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api_gateway_process.h"
#include "mqtt_peer.h"

namespace talvex::gateway::testing {

// Every event in the store, oldest first, through the replay API; given
// `after`, only those after that position, and it is left at the position
// to read on from.
std::vector<nlohmann::json> StoredEvents(ApiGatewayProcess& gateway, std::int64_t* after = nullptr);

// The CloudEvents among `messages` (those on …/event/… topics), in arrival order.
std::vector<nlohmann::json> ReceivedEvents(const std::vector<PeerMessage>& messages);

struct DeliveryReport {
    std::size_t stored = 0;
    std::size_t received = 0;
    std::size_t duplicates = 0;  // received again, with an equal id
    std::size_t missing = 0;     // stored, never received
    // Every fault found: an event not as stored, one seen out of order.
    std::vector<std::string> faults;

    bool Complete() const { return missing == 0 && faults.empty(); }
    std::string Summary() const;
};

DeliveryReport CheckDelivery(const std::vector<nlohmann::json>& stored,
                             const std::vector<nlohmann::json>& received);

// Polls `done` until it holds or `limit` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace talvex::gateway::testing
