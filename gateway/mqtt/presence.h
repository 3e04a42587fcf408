// The retained records that tell a consumer what is current: the gateway's
// status (its last will says offline) and each portal's status and meta.
// Every record carries the gateway's session, so a portal status left from
// a session whose gateway went offline reads as stale.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "counts/today_counts.h"
#include "portal/portal_state.h"

namespace talvex::gateway {

// {state: "online" | "offline", session, version}.
nlohmann::json GatewayStatusJson(const std::string& state,
                                 const std::string& session,
                                 const std::string& version);

// {link, session, since, endpoint, address, detail, result}.
nlohmann::json PortalStatusJson(const PortalState& state, const std::string& session);

// {portal, endpoint, address, info, session}: what the portal is.
nlohmann::json PortalMetaJson(const PortalState& state, const std::string& session);

// {portal, date, from, to, in, out, session, updated_at}: the people who
// passed the portal on `day`, a date in the gateway's local time zone with
// its bounds in UTC, as counted at `updatedAt`.
nlohmann::json PortalCountsJson(const std::string& portal,
                                const PortalCount& count,
                                const LocalDay& day,
                                const std::string& session,
                                UnixMillis updatedAt);

// A fresh id for this run of the gateway.
std::string NewSessionId();

}  // namespace talvex::gateway
