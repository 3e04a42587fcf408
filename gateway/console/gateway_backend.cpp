/*
 * Serves the console from the gateway's event store, portal states and command dispatch. A search
 * reads the store page by page, filters the parsed JSON and hands back the position from which the
 * caller can continue. Live following makes a new feed for each call, with its own position and
 * queue, while the sources and the bell are shared. Those shared parts are held by reference, so
 * they must outlive the backend and its feeds.
 */
#include "console/gateway_backend.h"

#include <deque>

#include "commands/catalogue.h"
#include "console/counts.h"
#include "http/command_status.h"

namespace talvex::gateway::console {
namespace {

// A search reads the store in pages of this many events, and answers after
// this many at most even when few matched, so one request stays short.
constexpr std::size_t kStorePage = 1000;
constexpr std::size_t kMaxScannedPerSearch = 50'000;

std::string Text(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool Matches(const EventSearch& search, const nlohmann::json& event)
{
    if (!event.is_object()) {
        return false;
    }
    // The dots on both sides make the kind match a whole part of the type: "tag" is found in
    // "io.talvex.portal.tag.v1", but "ta" is not.
    if (search.kind && Text(event, "type").find("." + *search.kind + ".") == std::string::npos) {
        return false;
    }
    if (search.from || search.to) {
        const auto found = event.find("data");
        const std::string received =
            found != event.end() && found->is_object() ? Text(*found, "received_at") : "";
        // The event's own time stands in when its data has no received_at. The range includes from
        // and excludes to, so an event on the boundary of two adjoining ranges falls in the later
        // one. Once either bound is set, an event whose time does not parse is left out.
        const auto when = ParseUtcTime(received.empty() ? Text(event, "time") : received);
        if (!when || (search.from && *when < *ParseUtcTime(*search.from)) ||
            (search.to && *when >= *ParseUtcTime(*search.to))) {
            return false;
        }
    }
    return true;
}

class BellFeed : public LiveFeed {
public:
    // The ring count is read before the latest position, because the members are declared in that
    // order. A ring between the two reads is thus still newer than rung_ and is not taken as
    // already seen.
    BellFeed(ApiSources& sources, EventBell& bell)
        : sources_(sources), bell_(bell), rung_(bell.Rings()), after_(sources.LatestPosition())
    {
    }

    bool Closed() override { return bell_.Closed(); }

    std::optional<nlohmann::json> Next(std::chrono::milliseconds wait) override
    {
        // Queued events go out before the store is read again, and the store is read before any
        // wait, so a backlog is handed on without sleeping.
        if (waiting_.empty()) {
            Fetch();
        }
        if (waiting_.empty()) {
            rung_ = bell_.WaitAfter(rung_, wait);
            Fetch();
        }
        if (waiting_.empty()) {
            return std::nullopt;
        }
        nlohmann::json event = std::move(waiting_.front());
        waiting_.pop_front();
        return event;
    }

private:
    void Fetch()
    {
        EventQuery query;
        query.after = after_;
        query.limit = 100;
        for (const ApiEvent& stored : sources_.Events(query)) {
            // Moves on even past text that does not parse, or the next fetch would read the same
            // event again.
            after_ = stored.position;
            nlohmann::json event = nlohmann::json::parse(stored.json, nullptr, false);
            if (!event.is_discarded()) {
                waiting_.push_back(std::move(event));
            }
        }
    }

    ApiSources& sources_;
    EventBell& bell_;
    std::uint64_t rung_;
    std::int64_t after_;
    std::deque<nlohmann::json> waiting_;
};

}  // namespace

GatewayBackend::GatewayBackend(ApiSources& sources,
                               CommandDispatch& commands,
                               EventBell& bell,
                               std::map<std::string, std::string> portalNames,
                               std::chrono::milliseconds commandWait)
    : sources_(sources),
      commands_(commands),
      bell_(bell),
      portalNames_(std::move(portalNames)),
      commandWait_(commandWait)
{
}

nlohmann::json GatewayBackend::Portals()
{
    nlohmann::json portals = sources_.Portals();
    for (auto& portal : portals) {
        if (portal.is_object()) {
            const auto name = portalNames_.find(Text(portal, "id"));
            if (name != portalNames_.end()) {
                portal["name"] = name->second;
            }
        }
    }
    return portals;
}

nlohmann::json GatewayBackend::Catalogue()
{
    nlohmann::json list = nlohmann::json::array();
    for (const CatalogueEntry& entry : CommandCatalogue()) {
        list.push_back({{"name", entry.name}, {"changes_portal", entry.changesPortal}});
    }
    return list;
}

EventPage GatewayBackend::Events(const EventSearch& search)
{
    EventPage page;
    page.next = search.after;
    EventQuery query;
    query.portal = search.portal;
    query.after = search.after;
    query.limit = kStorePage;
    for (std::size_t scanned = 0; scanned < kMaxScannedPerSearch;) {
        const std::vector<ApiEvent> stored = sources_.Events(query);
        for (const ApiEvent& one : stored) {
            nlohmann::json event = nlohmann::json::parse(one.json, nullptr, false);
            // Set before the match is tested, so a later search resumes after the last event
            // examined, not the last one that matched.
            page.next = one.position;
            if (Matches(search, event)) {
                page.events.push_back(std::move(event));
                if (page.events.size() == search.limit) {
                    page.more = true;
                    return page;
                }
            }
        }
        // A short page means that the end of the store was reached.
        if (stored.size() < query.limit) {
            return page;
        }
        // The cap is tested between pages: at 1000 events a page, the loop ends after 50 full
        // pages.
        scanned += stored.size();
        query.after = page.next;
    }
    page.more = true;
    return page;
}

CommandOutcome GatewayBackend::Command(const std::string& portal,
                                       const std::string& name,
                                       const nlohmann::json& body,
                                       bool mayChange)
{
    const CommandAnswer answer = commands_.Run({portal, name, body, mayChange}, commandWait_);
    return {CommandStatus(answer.verdict, answer.body), answer.body};
}

std::unique_ptr<LiveFeed> GatewayBackend::Follow()
{
    return std::make_unique<BellFeed>(sources_, bell_);
}

}  // namespace talvex::gateway::console
