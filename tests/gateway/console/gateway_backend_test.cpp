// The console's backend over the gateway's parts, with the API sources held
// in memory and an inbox whose portal is known but whose link is down.
#include "console/gateway_backend.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace talvex::gateway::console {
namespace {

using namespace std::chrono_literals;

// Filters by portal and position only, so kind and time filtering is left to the backend under
// test. The mutex is needed because one test adds events from a second thread while the feed
// reads.
class MemorySources : public ApiSources {
public:
    void Add(const std::string& portal, const std::string& kind, const std::string& time)
    {
        const std::lock_guard lock(mutex_);
        // Positions start at 1 and have no gaps, so a query after 0 returns everything and the
        // latest position equals the number of events.
        const std::int64_t position = static_cast<std::int64_t>(events_.size()) + 1;
        const nlohmann::json event = {
            {"id", "s/" + portal + "/x/" + std::to_string(position)},
            {"type", "io.talvex.portal." + kind + ".v1"},
            {"time", time},
            {"data", {{"portal", portal}, {"seq", position}, {"received_at", time}}}};
        events_.push_back({position, event["type"], event.dump()});
    }
    nlohmann::json Portals() override
    {
        return nlohmann::json::array(
            {{{"id", "p1"}, {"link", "up"}}, {{"id", "p2"}, {"link", "down"}}});
    }
    std::optional<nlohmann::json> Portal(const std::string&) override { return std::nullopt; }
    std::vector<ApiEvent> Events(const EventQuery& query) override
    {
        const std::lock_guard lock(mutex_);
        std::vector<ApiEvent> page;
        for (const ApiEvent& event : events_) {
            const bool portalMatches =
                !query.portal ||
                nlohmann::json::parse(event.json)["data"]["portal"] == *query.portal;
            // Once the page is full the loop runs on without adding, so the page holds the lowest
            // matching positions in order.
            if (event.position > query.after && portalMatches && page.size() < query.limit) {
                page.push_back(event);
            }
        }
        return page;
    }
    std::int64_t LatestPosition() override
    {
        const std::lock_guard lock(mutex_);
        return static_cast<std::int64_t>(events_.size());
    }
    std::string Metrics() override { return ""; }
    bool Healthy(std::string&) override { return true; }

private:
    std::mutex mutex_;
    std::vector<ApiEvent> events_;
};

// Refuses each call through the return value and never runs the callback, so an outcome must come
// from the refusal itself.
class LinkDownInbox : public PortalInboxes {
public:
    bool Knows(const std::string& portal) const override { return portal == "p1"; }
    PostResult Post(const std::string&, PortalCall, std::function<void(Outcome)>) override
    {
        ++posted;
        return PostResult::kLinkDown;
    }
    // Shows whether a command got as far as the inbox or was turned down before it.
    int posted = 0;
};

// Order matters: dispatch is built on inbox, and backend on sources, dispatch and bell, so those
// must be constructed earlier and destroyed later.
class GatewayBackendTest : public ::testing::Test {
protected:
    MemorySources sources;
    LinkDownInbox inbox;
    CommandDispatch dispatch{inbox};
    EventBell bell;
    GatewayBackend backend{sources, dispatch, bell, {{"p1", "<b>North</b>"}}, 2s};
};

TEST_F(GatewayBackendTest, PortalsCarryTheirConfiguredNames)
{
    const nlohmann::json portals = backend.Portals();
    // Markup in a configured name comes through unchanged, so whoever shows it has to escape it. A
    // portal without a configured name gets no name field.
    EXPECT_EQ(portals[0]["name"], "<b>North</b>");
    EXPECT_FALSE(portals[1].contains("name"));
}

TEST_F(GatewayBackendTest, SearchFiltersByKindAndTimeAndPagesByPosition)
{
    sources.Add("p1", "tag", "2026-12-25T09:59:59.999Z");
    sources.Add("p1", "tag", "2026-12-25T10:00:00.000Z");
    sources.Add("p1", "eas", "2026-12-25T10:30:00.000Z");
    sources.Add("p2", "tag", "2026-12-25T10:40:00.000Z");
    sources.Add("p1", "tag", "2026-12-25T11:00:00.000Z");
    EventSearch search;
    search.kind = "tag";
    // The bounds lack the milliseconds that the events carry. Compared as plain text,
    // "10:00:00.000Z" sorts before "10:00:00Z", which would lose event 2 and let event 5 in. The
    // start is included and the end is not.
    search.from = "2026-12-25T10:00:00Z";
    search.to = "2026-12-25T11:00:00Z";
    const EventPage all = backend.Events(search);
    ASSERT_EQ(all.events.size(), 2U);
    EXPECT_EQ(all.events[0]["data"]["seq"], 2);
    EXPECT_EQ(all.events[1]["data"]["seq"], 4);
    EXPECT_FALSE(all.more);
    // Next is the last position examined, not the last match, which was 4; a later search need not
    // look at event 5 again.
    EXPECT_EQ(all.next, 5);

    // With one event a page, the first search gives event 2 and its next position leads the second
    // to event 4, with none skipped or repeated.
    search.limit = 1;
    const EventPage first = backend.Events(search);
    ASSERT_EQ(first.events.size(), 1U);
    EXPECT_TRUE(first.more);
    search.after = first.next;
    const EventPage second = backend.Events(search);
    ASSERT_EQ(second.events.size(), 1U);
    EXPECT_EQ(second.events[0]["data"]["seq"], 4);

    EventSearch onePortal;
    onePortal.portal = "p2";
    EXPECT_EQ(backend.Events(onePortal).events.size(), 1U);
}

TEST_F(GatewayBackendTest, SearchReadsPastOnePageOfTheStore)
{
    // Odd values of i are links, so 1250 of the 2500 events match, at positions 2, 4, 6 and so on.
    for (int i = 0; i < 2500; ++i) {
        sources.Add("p1", i % 2 == 0 ? "tag" : "link", "2026-12-25T10:00:00.000Z");
    }
    EventSearch search;
    search.kind = "link";
    search.limit = 1000;
    const EventPage page = backend.Events(search);
    EXPECT_EQ(page.events.size(), 1000U);
    // The 1000th link is at position 2000, so the search has to go through far more events than it
    // returns. The 250 links after that remain.
    EXPECT_TRUE(page.more);
    search.after = page.next;
    search.limit = 1000;
    const EventPage rest = backend.Events(search);
    EXPECT_EQ(rest.events.size(), 250U);
    EXPECT_FALSE(rest.more);
}

TEST_F(GatewayBackendTest, FollowGivesOnlyLaterEventsAndWakesOnTheBell)
{
    sources.Add("p1", "tag", "2026-12-25T10:00:00.000Z");
    const auto feed = backend.Follow();
    // The event stored before Follow is not delivered, and the wait ends empty-handed when its
    // time is up.
    EXPECT_FALSE(feed->Next(1ms));
    std::thread writer([&] {
        // Store first, then ring: a reader woken by the bell must find the event already there.
        sources.Add("p1", "eas", "2026-12-25T10:00:01.000Z");
        bell.Ring();
    });
    // Generous: the bell wakes the wait at once, the limit only bounds a failure.
    std::optional<nlohmann::json> event;
    for (int i = 0; i < 100 && !event; ++i) {
        event = feed->Next(100ms);
    }
    // Join before the assertion: if it returned early with the thread still joinable, the thread's
    // destructor would end the whole program.
    writer.join();
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["type"], "io.talvex.portal.eas.v1");
}

TEST_F(GatewayBackendTest, CommandRefusalsBecomeHttpStatuses)
{
    EXPECT_EQ(backend.Command("p1", "no_such_command", {}, true).httpStatus, 404);
    EXPECT_EQ(backend.Command("p9", "relay", {{"value", 1}}, true).httpStatus, 404);
    EXPECT_EQ(backend.Command("p1", "relay", {{"value", 300}}, true).httpStatus, 400);
    EXPECT_EQ(backend.Command("p1", "relay", {{"value", 1}}, false).httpStatus, 403);
    // Unknown command, unknown portal, value out of range and missing permission are all settled
    // before anything is posted.
    EXPECT_EQ(inbox.posted, 0);
    const CommandOutcome down =
        backend.Command("p1", "relay", {{"value", 1}, {"request_id", "r1"}}, true);
    // This one is valid and permitted, so it reaches the inbox, and the link being down becomes a
    // 503 with an error text.
    EXPECT_EQ(down.httpStatus, 503);
    EXPECT_FALSE(down.body.value("error", "").empty());
    EXPECT_EQ(inbox.posted, 1);
}

TEST_F(GatewayBackendTest, CatalogueTellsWhichCommandsChangeThePortal)
{
    // Both kinds must turn up, so an empty catalogue or one with the same flag throughout cannot
    // pass.
    bool sawRead = false, sawChange = false;
    for (const auto& command : backend.Catalogue()) {
        (command["changes_portal"].get<bool>() ? sawChange : sawRead) = true;
        if (command["name"] == "buzzer_led") {
            EXPECT_TRUE(command["changes_portal"].get<bool>());
        }
        if (command["name"] == "get_statistics") {
            EXPECT_FALSE(command["changes_portal"].get<bool>());
        }
    }
    EXPECT_TRUE(sawRead && sawChange);
}

}  // namespace
}  // namespace talvex::gateway::console
