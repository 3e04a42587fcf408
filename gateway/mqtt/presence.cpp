/*
 * Builds the JSON bodies of the retained gateway and portal records, and the session id that goes
 * into each of them. The functions keep no state and publish nothing; MqttSession adds the topic
 * and sends the result. Because one id is used for the whole life of a session object, a consumer
 * can tell records left by an earlier run from current ones.
 */
#include "mqtt/presence.h"

#include <random>

namespace talvex::gateway {

nlohmann::json GatewayStatusJson(const std::string& state,
                                 const std::string& session,
                                 const std::string& version)
{
    return {{"state", state}, {"session", session}, {"version", version}};
}

nlohmann::json PortalStatusJson(const PortalState& state, const std::string& session)
{
    nlohmann::json status = {
        {"link", LinkStateName(state.link)}, {"session", session},
        {"since", Rfc3339(state.since)},     {"endpoint", state.endpoint},
        {"detail", state.lastError},         {"result", state.lastResult},
    };
    // The key is left out, not null, until the portal's identity is known.
    if (state.identity) {
        status["address"] = state.identity->address;
    }
    return status;
}

nlohmann::json PortalMetaJson(const PortalState& state, const std::string& session)
{
    nlohmann::json meta = {
        {"portal", state.id},
        {"endpoint", state.endpoint},
        {"session", session},
    };
    if (state.identity) {
        meta["address"] = state.identity->address;
        // Written as hex text, because a JSON string has to be valid UTF-8 and dump() throws on
        // bytes that are not.
        meta["info"] = HexText({state.identity->info.begin(), state.identity->info.end()});
    }
    return meta;
}

nlohmann::json PortalCountsJson(const std::string& portal,
                                const PortalCount& count,
                                const LocalDay& day,
                                const std::string& session,
                                UnixMillis updatedAt)
{
    return {
        {"portal", portal},
        {"date", day.date},
        {"from", Rfc3339(day.start)},
        {"to", Rfc3339(day.end)},
        {"in", count.in},
        {"out", count.out},
        {"session", session},
        {"updated_at", Rfc3339(updatedAt)},
    };
}

std::string NewSessionId()
{
    // Sixteen draws of four bits give 64 random bits; a draw of 10 adds "a".
    std::random_device random;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string id;
    for (int i = 0; i < 16; ++i) {
        id += "0123456789abcdef"[digit(random)];
    }
    return id;
}

}  // namespace talvex::gateway
