/*
 * Builds topic names by joining levels onto one root and the site, and takes command topics apart
 * again. The site and gateway are fixed at construction. A command passes through three methods:
 * PortalCommands gives the filter to subscribe to, ParseCommand splits an arriving topic, and
 * ResponseTo names where the answer goes. Discovery names alone are rewritten to a narrower
 * character set.
 */
#include "mqtt/topics.h"

namespace talvex::gateway {

namespace {

constexpr std::string_view kRoot = "talvex/v1/";

// A slash would split the level in two, and + and # are MQTT wildcards.
bool TopicLevel(std::string_view level)
{
    return !level.empty() && level.find_first_of("/+#") == std::string_view::npos;
}

// Discovery topics and ids allow letters, digits, '_' and '-' alone.
std::string DiscoveryName(std::string_view text)
{
    // Works byte by byte and keeps the length: "Hall 2/A" becomes "Hall_2_A", and a two-byte UTF-8
    // letter becomes two underscores.
    std::string name(text);
    for (char& c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) {
            c = '_';
        }
    }
    return name;
}

}  // namespace

Topics::Topics(std::string site, std::string gateway)
    : site_(std::move(site)), gateway_(std::move(gateway))
{
}

std::string Topics::GatewayStatus() const
{
    return std::string(kRoot) + site_ + "/gw/" + gateway_ + "/status";
}

std::string Topics::PortalStatus(const std::string& portal) const
{
    return std::string(kRoot) + site_ + "/portal/" + portal + "/status";
}

std::string Topics::PortalMeta(const std::string& portal) const
{
    return std::string(kRoot) + site_ + "/portal/" + portal + "/meta";
}

std::string Topics::PortalCounts(const std::string& portal) const
{
    return std::string(kRoot) + site_ + "/portal/" + portal + "/counts";
}

std::string Topics::PortalEvent(const std::string& portal, std::string_view kind) const
{
    return std::string(kRoot) + site_ + "/portal/" + portal + "/event/" + std::string(kind);
}

std::string Topics::PortalCommands(const std::string& portal) const
{
    // The + matches exactly one level, so responses, one level deeper, do not match this filter.
    return std::string(kRoot) + site_ + "/portal/" + portal + "/cmd/+";
}

std::optional<Topics::Command> Topics::ParseCommand(std::string_view topic) const
{
    const std::string prefix = std::string(kRoot) + site_ + "/portal/";
    if (!topic.starts_with(prefix)) {
        return std::nullopt;
    }
    topic.remove_prefix(prefix.size());
    const std::size_t slash = topic.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view portal = topic.substr(0, slash);
    std::string_view rest = topic.substr(slash + 1);
    constexpr std::string_view kCmd = "cmd/";
    if (!rest.starts_with(kCmd)) {
        return std::nullopt;
    }
    rest.remove_prefix(kCmd.size());
    // For site s1, "talvex/v1/s1/portal/p1/cmd/open" gives p1 and open. With "/response" behind
    // it, `rest` is "open/response", and its slash makes this check refuse it.
    if (!TopicLevel(portal) || !TopicLevel(rest)) {
        return std::nullopt;
    }
    return Command{std::string(portal), std::string(rest)};
}

std::string Topics::DeviceId(const std::string& portal) const
{
    return "talvex_" + DiscoveryName(site_) + "_" + DiscoveryName(portal);
}

std::string Topics::DiscoveryConfig(std::string_view prefix,
                                    std::string_view component,
                                    const std::string& portal,
                                    std::string_view entity) const
{
    return std::string(prefix) + "/" + std::string(component) + "/" + DeviceId(portal) + "/" +
           DiscoveryName(entity) + "/config";
}

bool Topics::ValidPrefix(std::string_view prefix)
{
    while (true) {
        // Without a slash, substr takes all that is left. For "a/" the second round sees an empty
        // level and returns false.
        const std::size_t slash = prefix.find('/');
        if (!TopicLevel(prefix.substr(0, slash))) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        prefix.remove_prefix(slash + 1);
    }
}

std::string Topics::ResponseTo(std::string_view commandTopic)
{
    return std::string(commandTopic) + "/response";
}

}  // namespace talvex::gateway
