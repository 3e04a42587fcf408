// A store whose commits fail at chosen calls: the message of a failed commit
// is never acknowledged, so the controller offers it again and it is stored
// on a later try.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "gateway_process.h"
#include "portal/supervisor.h"
#include "sim_process.h"
#include "sim_traffic.h"
#include "store/sqlite_store.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;

// Passes every call on to a real SqliteStore, except that Append() refuses the message appends
// whose numbers the test chose. The rest of the gateway code therefore runs against true store
// behaviour between the failures.
class FailingStore final : public Store {
public:
    // The numbers count message appends from 1, over the life of the store.
    explicit FailingStore(std::set<int> failing) : failing_(std::move(failing)) {}

    const std::string& StoreId() const override { return inner_.StoreId(); }
    AppendOutcome Append(Event& event) override
    {
        // The order of the two conditions matters: an event without raw bytes must not advance the
        // counter, or the chosen numbers would no longer mean messages. With {1, 3, 4, 9} and each
        // refused message offered again next, the first is stored on call 2 and the second on call
        // 5.
        if (!event.raw.empty() && failing_.contains(++messageAppends_)) {
            ++failures_;
            // Returns before the inner store is touched, so a refused message leaves no trace
            // there.
            return {AppendResult::kFailed, "the test's store fails this commit"};
        }
        return inner_.Append(event);
    }
    std::vector<StoredEvent> Undelivered(const std::string& output,
                                         const std::string& portal,
                                         std::int64_t after,
                                         std::size_t limit) override
    {
        return inner_.Undelivered(output, portal, after, limit);
    }
    void MarkDelivered(const std::string& output,
                       const std::string& portal,
                       std::int64_t seq) override
    {
        inner_.MarkDelivered(output, portal, seq);
    }
    Depth OutboxDepth(const std::string& output, const std::string& portal) override
    {
        return inner_.OutboxDepth(output, portal);
    }
    std::vector<StoredEvent> EventsAfter(std::int64_t position,
                                         const std::optional<std::string>& portal,
                                         std::size_t limit) override
    {
        return inner_.EventsAfter(position, portal, limit);
    }
    std::int64_t PositionBeforeReceived(UnixMillis since) override
    {
        return inner_.PositionBeforeReceived(since);
    }
    std::int64_t LatestPosition() override { return inner_.LatestPosition(); }
    std::vector<std::string> Portals() override { return inner_.Portals(); }
    std::int64_t Prune(const std::vector<std::string>& outputs, UnixMillis before) override
    {
        return inner_.Prune(outputs, before);
    }
    bool Full() override { return inner_.Full(); }

    int Failures() const { return failures_; }

private:
    // In memory, so the events last only as long as this object and must be read before it goes.
    SqliteStore inner_{StoreOptions{":memory:"}};
    std::set<int> failing_;
    // Atomic, so that appends can come from another thread than the one that reads Failures().
    std::atomic<int> messageAppends_{0};
    std::atomic<int> failures_{0};
};

TEST(FailingStore, NoAcknowledgementFollowsAFailedCommit)
{
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "-v", "--interval", "0", "--backlog", "4"});
    const tools::SimStation& station = sim.First("tcp");
    FailingStore store({1, 3, 4, 9});
    PortalRegistry registry;
    MetricsRegistry metrics;
    DescribePortalMetrics(metrics);
    PortalConfig portal;
    portal.id = "p1";
    portal.host = station.host;
    portal.port = station.port;
    portal.pollInterval = 20ms;
    PortalState state;
    state.id = portal.id;
    auto inbox = std::make_shared<CommandInbox>();
    registry.Add(state, inbox);
    {
        // The supervisor holds pointers to the store, registry and metrics. The inner block
        // destroys it first, so nothing is appended while the checks below read them.
        Supervisor supervisor(portal, SupervisorTiming{}, {&store, &registry, &metrics, {}}, inbox);
        ASSERT_TRUE(WaitUntil([&] { return ReadSimTraffic(sim.Stderr()).drained; }, 30s));
    }
    sim.Stop();

    // All four refusals must have happened, which takes at least nine message appends; otherwise
    // the run would prove less than it claims.
    EXPECT_EQ(store.Failures(), 4);
    const SimTraffic traffic = ReadSimTraffic(sim.Stderr());
    std::set<std::string> stored;
    for (const StoredEvent& event : store.EventsAfter(0, std::string("p1"), 100000)) {
        if (!event.event.raw.empty()) {
            stored.insert(HexText(event.event.raw));
        }
    }
    // An acknowledgement after a failed commit would have removed a message
    // that the store never got.
    for (const Frame& frame : traffic.handedOut) {
        EXPECT_TRUE(stored.contains(HexText(frame))) << HexText(frame);
    }
    // The set counts distinct frames, so a message stored twice would not make up for a lost one.
    EXPECT_EQ(stored.size(), traffic.acknowledged.size());
    // The portal's counter must leave out refused appends; counting them would put it four too
    // high.
    EXPECT_EQ(registry.Find("p1")->counters.messages, traffic.acknowledged.size());
}

}  // namespace
}  // namespace talvex::gateway
