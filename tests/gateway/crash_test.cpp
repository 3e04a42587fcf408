// talvexd killed with SIGKILL at random moments while two portals stream
// messages: after every restart, nothing the simulator handed out is
// missing, every acknowledged message was already in the store, and a
// message stored twice is marked as a suspected redelivery.
//
// TALVEXD_CRASH_KILLS sets the number of kills (scripts/gateway-crash.sh N).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "gateway_process.h"
#include "scratch_directory.h"
#include "sim_process.h"
#include "sim_traffic.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;

int KillCount()
{
    const char* text = std::getenv("TALVEXD_CRASH_KILLS");
    return text != nullptr ? std::max(1, std::atoi(text)) : 8;
}

TEST(Crash, KillNineLosesNothing)
{
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "-v", "--interval", "40",
                           "--backlog", "10", "--seed", "3"});
    tools::ScratchDirectory dir;
    const std::string folder = dir.Path().string();
    std::vector<TestPortal> portals = SimPortals(sim);
    const std::string config = TestConfig(folder, portals);

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 400);
    const int kills = KillCount();
    for (int kill = 0; kill < kills; ++kill) {
        GatewayProcess gateway(folder, config);
        // A random moment: before, during or after the opens, mid-commit,
        // between a commit and its acknowledgement.
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        gateway.Process().Stop(SIGKILL);
    }

    // No gateway runs now: what the simulator handed out so far must all
    // reach the store, and what it had acknowledged must be there already.
    std::map<std::string, SimTraffic> traffic;
    std::map<std::string, std::set<std::string>> storedBefore;
    for (const tools::SimStation& station : sim.Stations()) {
        const std::string id = NumberedId("p", station.number);
        traffic[id] = ReadSimTraffic(sim.Stderr(), station.number);
        for (const Frame& frame : ReadStoredMessages(folder, id).raw) {
            storedBefore[id].insert(HexText(frame));
        }
    }
    std::size_t handedOut = 0;
    std::size_t acknowledged = 0;
    for (const auto& [id, seen] : traffic) {
        acknowledged += seen.acknowledged.size();
        for (const Frame& frame : seen.acknowledged) {
            EXPECT_TRUE(storedBefore[id].contains(HexText(frame)))
                << id << ": acknowledged before it was committed: " << HexText(frame) << " (seed "
                << seed << ")";
        }
    }

    GatewayProcess gateway(folder, config);
    for (const auto& [id, seen] : traffic) {
        handedOut += seen.handedOut.size();
        std::set<std::string> wanted;
        for (const Frame& frame : seen.handedOut) {
            wanted.insert(HexText(frame));
        }
        const std::string portal = id;
        std::set<std::string> missing;
        const bool complete = WaitUntil(
            [&] {
                missing = wanted;
                for (const Frame& frame : ReadStoredMessages(folder, portal).raw) {
                    missing.erase(HexText(frame));
                }
                return missing.empty();
            },
            60s);
        EXPECT_TRUE(complete) << portal << ": " << missing.size() << " of " << wanted.size()
                              << " handed out but not stored (seed " << seed << ")";
    }
    EXPECT_EQ(gateway.Stop(), 0) << gateway.Process().Stderr();

    std::size_t duplicates = 0;
    for (const auto& [id, seen] : traffic) {
        const auto store = OpenTestStore(folder);
        std::set<std::string> stored;
        for (const StoredEvent& event : store->EventsAfter(0, id, 10000000)) {
            if (event.event.raw.empty()) {
                continue;
            }
            const std::string text = HexText(event.event.raw);
            if (!stored.insert(text).second) {
                ++duplicates;
                EXPECT_TRUE(event.event.redeliverySuspected)
                    << id << ": stored twice without the mark: " << text;
            }
        }
    }
    std::cout << "kills " << kills << ", messages handed out " << handedOut << ", acknowledged "
              << acknowledged << ", stored twice " << duplicates << ", seed " << seed << "\n";
}

}  // namespace
}  // namespace talvex::gateway
