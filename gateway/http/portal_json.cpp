/*
 * Turns a portal's state into one JSON object with a fixed set of top-level keys. The object is
 * first built with null or an empty object for parts that may be absent, and the later blocks fill
 * in what the state holds. Readers can therefore test for null and need not expect missing keys.
 */
#include "http/portal_json.h"

#include "commands/outcome.h"

namespace talvex::gateway {

namespace {

// Tests presence, not value: a drift of 0 is written as 0, and only an absent one becomes null.
nlohmann::json Optional(const auto& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json PortalJson(const PortalState& state)
{
    nlohmann::json portal = {
        {"id", state.id},
        {"endpoint", state.endpoint},
        {"link", LinkStateName(state.link)},
        {"since", Rfc3339(state.since)},
        {"last_error", nullptr},
        {"identity", nullptr},
        {"counters",
         {{"messages", state.counters.messages},
          {"acknowledgements", state.counters.acknowledgements},
          {"exchange_errors", state.counters.exchangeErrors},
          {"reconnects", state.counters.reconnects},
          {"redeliveries_suspected", state.counters.redeliveriesSuspected}}},
        {"clock_drift_ms", Optional(state.clockDriftMs)},
        {"stats", nullptr},
        {"acknowledgements_held", state.acknowledgementsHeld},
        {"outbox", nlohmann::json::object()},
    };
    // Either a non-zero result or a text is enough to report an error; null means that both are
    // clear.
    if (state.lastResult != 0 || !state.lastError.empty()) {
        portal["last_error"] = {{"result", state.lastResult},
                                {"result_name", ResultName(state.lastResult)},
                                {"detail", state.lastError}};
    }
    if (state.identity) {
        portal["identity"] = {
            {"address", state.identity->address},
            {"info", HexText({state.identity->info.begin(), state.identity->info.end()})}};
    }
    if (state.stats) {
        nlohmann::json stats = {{"read_at", Rfc3339(state.stats->readAt)}};
        for (std::size_t i = 0; i < state.stats->stat.size(); ++i) {
            // The keys count from 1, so stat[0] is written as "stat1".
            stats["stat" + std::to_string(i + 1)] = {{"value16", state.stats->stat[i].value16},
                                                     {"value8", state.stats->stat[i].value8}};
        }
        portal["stats"] = stats;
    }
    for (const auto& [output, depth] : state.outboxDepth) {
        // The depth map decides which outputs appear. One without a recorded age gets null, and an
        // age without a depth is not shown.
        const auto oldest = state.outboxOldestMs.find(output);
        portal["outbox"][output] = {{"depth", depth},
                                    {"oldest_age_ms", oldest == state.outboxOldestMs.end()
                                                          ? nlohmann::json(nullptr)
                                                          : nlohmann::json(oldest->second)}};
    }
    return portal;
}

}  // namespace talvex::gateway
