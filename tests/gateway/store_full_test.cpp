// The store at its size limit: the portal is no longer acknowledged, so its
// messages wait in the controller; an alarm says so; once the limit is
// raised the backlog drains into the store without loss.
#include <gtest/gtest.h>

#include <fstream>

#include "gateway_process.h"
#include "scratch_directory.h"
#include "sim_process.h"
#include "sim_traffic.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;

// Fills the store file in `dir` up to a limit of one megabyte.
void FillStore(const std::string& dir)
{
    StoreOptions options;
    options.path = dir + "/store.db";
    // The same one megabyte as the max_size_mb = 1 the test gives the gateway, so the gateway
    // starts on a store already at its limit.
    options.maxBytes = std::uint64_t{1024} * 1024;
    options.durability = Durability::kNormal;
    SqliteStore store(options);
    for (int i = 0; i < 100000; ++i) {
        Event event;
        // Another portal's name, so that these events stay out of what is later read back for p1.
        event.portal = "earlier";
        event.kind = EventKind::kTag;
        event.receivedAt = NowMillis();
        // At 200 bytes each, 100000 messages would come to 20 MB, far over the limit, so the loop
        // ends by a refusal. The fill byte differs from one message to the next.
        event.raw.assign(200, static_cast<std::uint8_t>(i));
        if (store.Append(event).result != AppendResult::kCommitted) {
            return;
        }
    }
    FAIL() << "the store never filled";
}

std::size_t CountAlarms(const std::string& dir, const std::string& state)
{
    std::size_t count = 0;
    for (const StoredEvent& stored :
         OpenTestStore(dir)->EventsAfter(0, std::string("p1"), 100000)) {
        if (stored.event.kind == EventKind::kAlarm &&
            stored.event.fields["alarm"] == "store_full" && stored.event.fields["state"] == state) {
            ++count;
        }
    }
    return count;
}

TEST(StoreFull, AcknowledgementStopsAndTheBacklogDrainsOnceThereIsRoom)
{
    // Port 0 lets the system choose a free port; the station reports the one it got.
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "-v", "--interval", "0", "--backlog", "4"});
    const tools::SimStation& station = sim.First("tcp");
    tools::ScratchDirectory dir;
    const std::string folder = dir.Path().string();
    FillStore(folder);
    const std::vector<TestPortal> portals = {
        {"p1", station.host + ":" + std::to_string(station.port), ""}};
    GatewayProcess gateway(folder, TestConfig(folder, portals, "max_size_mb = 1\n"));

    ASSERT_TRUE(gateway.WaitForLog("portal p1: store full, acknowledgements held", 10s))
        << gateway.Process().Stderr();
    // Several polls later, still nothing acknowledged.
    ASSERT_TRUE(WaitUntil([&] { return ReadSimTraffic(sim.Stderr()).handedOut.size() >= 5; }, 10s));
    EXPECT_TRUE(ReadSimTraffic(sim.Stderr()).acknowledged.empty());
    // Several polls have met the full store by now, yet the alarm is stored once, and it was
    // stored although messages were refused.
    EXPECT_EQ(CountAlarms(folder, "raised"), 1U);
    EXPECT_TRUE(ReadStoredMessages(folder, "p1").raw.empty());

    std::ofstream(gateway.ConfigPath()) << TestConfig(folder, portals, "max_size_mb = 64\n");
    // The temporary stream above is closed at the end of its statement, so the new limit is in the
    // file before the signal asks for it.
    gateway.Process().Signal(SIGHUP);
    ASSERT_TRUE(WaitUntil([&] { return ReadSimTraffic(sim.Stderr()).drained; }, 30s))
        << gateway.Process().Stderr();
    EXPECT_EQ(gateway.Stop(), 0) << gateway.Process().Stderr();

    const SimTraffic traffic = ReadSimTraffic(sim.Stderr());
    const StoredMessages stored = ReadStoredMessages(folder, "p1");
    // A set, because handedOut holds repeats. The check runs one way: whatever the controller
    // handed out must be in the store.
    std::set<std::string> inStore;
    for (const Frame& frame : stored.raw) {
        inStore.insert(HexText(frame));
    }
    for (const Frame& frame : traffic.handedOut) {
        EXPECT_TRUE(inStore.contains(HexText(frame))) << HexText(frame);
    }
    EXPECT_FALSE(traffic.acknowledged.empty());
    EXPECT_EQ(CountAlarms(folder, "cleared"), 1U);
}

}  // namespace
}  // namespace talvex::gateway
