/*
 * Compares the events a gateway has stored with the copies that arrived over MQTT. One function
 * pages through the gateway's HTTP API, another picks the events out of a peer's messages, and the
 * check matches the two lists by source and id. Its report counts duplicates and missing events
 * and lists faults in content or order. Delivery takes time, so tests repeat the whole comparison
 * inside the polling helper until it is complete.
 */
#include "mqtt_delivery.h"

#include <map>
#include <set>
#include <thread>
#include <utility>

namespace talvex::gateway::testing {

namespace {

using nlohmann::json;

constexpr int kPage = 1000;

// What must be equal between a stored event and each copy received:
// everything but `historical`, which tells how the copy was sent.
json Essence(json event)
{
    // The event was passed by value, so the field is removed from a copy and the caller's event
    // keeps it.
    if (event.contains("data") && event["data"].is_object()) {
        event["data"].erase("historical");
    }
    return event;
}

}  // namespace

// With a cursor given, reading starts behind it and the new position is written back, so a later
// call returns only newer events. Without one, it starts from 0.
std::vector<json> StoredEvents(ApiGatewayProcess& gateway, std::int64_t* after)
{
    std::vector<json> events;
    std::int64_t from = after != nullptr ? *after : 0;
    while (true) {
        const json page = gateway.Get("/api/v1/events?limit=" + std::to_string(kPage) +
                                      "&after=" + std::to_string(from));
        if (!page.contains("events") || !page["events"].is_array()) {
            break;
        }
        for (const json& event : page["events"]) {
            events.push_back(event);
        }
        from = page.value("next_after", from);
        // A short page is the last one. When the total is a multiple of the page size one more
        // request is needed: 2000 events take three, the third being empty.
        if (page["events"].size() < static_cast<std::size_t>(kPage)) {
            break;
        }
    }
    if (after != nullptr) {
        *after = from;
    }
    return events;
}

std::vector<json> ReceivedEvents(const std::vector<PeerMessage>& messages)
{
    std::vector<json> events;
    for (const PeerMessage& message : messages) {
        if (message.topic.find("/event/") == std::string::npos) {
            continue;
        }
        json event = json::parse(message.payload, nullptr, false);
        // A payload that is not JSON is left out here, so its event shows up as missing in the
        // report.
        if (!event.is_discarded()) {
            events.push_back(std::move(event));
        }
    }
    return events;
}

DeliveryReport CheckDelivery(const std::vector<json>& stored, const std::vector<json>& received)
{
    DeliveryReport report;
    report.stored = stored.size();
    report.received = received.size();
    std::map<std::string, json> byKey;
    for (const json& event : stored) {
        byKey[event.value("source", "") + " " + event.value("id", "")] = Essence(event);
    }
    std::set<std::string> seen;
    // Per portal, live and historical apart: live alarms go ahead of a backlog.
    std::map<std::pair<std::string, bool>, std::int64_t> lastSeq;
    for (const json& event : received) {
        const std::string key = event.value("source", "") + " " + event.value("id", "");
        const auto found = byKey.find(key);
        if (found == byKey.end()) {
            report.faults.push_back("received but not stored: " + key);
            // Unknown events never enter seen. It therefore holds only keys of byKey, and the
            // subtraction for missing cannot go below zero.
            continue;
        }
        if (Essence(event) != found->second) {
            report.faults.push_back("not as stored: " + event.dump());
        }
        // A repeated copy has had its content checked above but skips the order check: a
        // redelivered event may rightly come after higher numbers. For 5, 6, 5 the result is one
        // duplicate and no fault.
        if (!seen.insert(key).second) {
            ++report.duplicates;
            continue;
        }
        const std::int64_t seq = event["data"]["seq"].get<std::int64_t>();
        const bool historical = event["data"].value("historical", false);
        // A new entry starts at 0, so the first number must be at least 1. Gaps pass here and are
        // left to the count of missing events.
        std::int64_t& last = lastSeq[{event.value("source", ""), historical}];
        if (seq <= last) {
            report.faults.push_back("out of order: " + key + (historical ? " (historical)" : "") +
                                    " after seq " + std::to_string(last));
        }
        // Moves on even after a fault, so one jump back is reported once: for 1, 5, 3, 4 only the
        // 3 is a fault.
        last = seq;
    }
    report.missing = byKey.size() - seen.size();
    return report;
}

std::string DeliveryReport::Summary() const
{
    std::string text = std::to_string(stored) + " stored, " + std::to_string(received) +
                       " received, " + std::to_string(duplicates) + " duplicates, " +
                       std::to_string(missing) + " missing";
    // Lists the first five faults at most, to keep a failure message readable.
    for (std::size_t i = 0; i < faults.size() && i < 5; ++i) {
        text += "\n  " + faults[i];
    }
    return text;
}

// Tries the condition before it looks at the clock, so it is evaluated at least once even with a
// limit of zero. The limit is checked only between tries, and a slow condition can run past it.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace talvex::gateway::testing
