// Where talvexd publishes and what it listens to, under
// talvex/v1/{site}/...: one place for every topic name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvex::gateway {

class Topics {
public:
    Topics(std::string site, std::string gateway);

    // Retained: {state, session, version}; the last will says "offline".
    std::string GatewayStatus() const;
    // Retained: {link, session, since, address, detail}.
    std::string PortalStatus(const std::string& portal) const;
    // Retained: identity and configuration.
    std::string PortalMeta(const std::string& portal) const;
    // Retained: {portal, date, from, to, in, out, session, updated_at}.
    std::string PortalCounts(const std::string& portal) const;
    std::string PortalEvent(const std::string& portal, std::string_view kind) const;
    // The filter for every command to one portal.
    std::string PortalCommands(const std::string& portal) const;

    struct Command {
        std::string portal;
        std::string name;
    };
    // The portal and command of a command topic of this site; nothing for
    // any other topic (a response included).
    std::optional<Command> ParseCommand(std::string_view topic) const;
    // A home automation discovery record: {prefix}/{component}/{node}/{entity}/config,
    // the node naming this site's portal in the characters such topics allow.
    std::string DiscoveryConfig(std::string_view prefix,
                                std::string_view component,
                                const std::string& portal,
                                std::string_view entity) const;
    // The id that names one portal of this site to such a consumer.
    std::string DeviceId(const std::string& portal) const;
    // Non-empty topic levels without wildcards, and no leading or trailing slash.
    static bool ValidPrefix(std::string_view prefix);

    // Where a 3.1.1 client, which has no response topic, reads the answer.
    static std::string ResponseTo(std::string_view commandTopic);

private:
    std::string site_;
    std::string gateway_;
};

}  // namespace talvex::gateway
