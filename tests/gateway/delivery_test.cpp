// A portal's messages against the simulator's own account of what it handed
// out and what the gateway acknowledged, with each fault the simulator can
// play and some together.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "gateway_process.h"
#include "scratch_directory.h"
#include "sim_process.h"
#include "sim_traffic.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;

struct FaultCase {
    const char* name;
    std::vector<std::string> simArgs;
};

const FaultCase kFaultCases[] = {
    {"no_fault", {}},
    {"late_replies", {"--delay", "1300", "--fault-every", "6"}},
    {"dropped_replies", {"--drop", "--fault-every", "4"}},
    {"noise_before_replies", {"--noise", "7", "--fault-every", "4"}},
    {"bad_crcs", {"--corrupt-crc", "--fault-every", "4"}},
    {"closed_connections", {"--close-after", "9"}},
    {"split_replies", {"--split", "3", "--split-pause", "5"}},
    {"drops_noise_and_splits", {"--drop", "--fault-every", "5", "--noise", "3", "--split", "4"}},
    {"bad_crcs_and_closes", {"--corrupt-crc", "--fault-every", "5", "--close-after", "11"}},
};

// Frames as hex text: compared as strings, which GCC 12 at -O3 reads
// without a false overread warning in std::set<std::vector<std::uint8_t>>.
// The row's name in test output, not its bytes.
void PrintTo(const FaultCase& row, std::ostream* out)
{
    *out << row.name;
}

std::vector<std::string> Texts(const std::vector<Frame>& frames)
{
    std::vector<std::string> texts;
    texts.reserve(frames.size());
    for (const Frame& frame : frames) {
        texts.push_back(HexText(frame));
    }
    return texts;
}

std::vector<std::string> FirstOccurrences(const std::vector<Frame>& frames)
{
    std::vector<std::string> order;
    std::set<std::string> seen;
    for (const std::string& text : Texts(frames)) {
        if (seen.insert(text).second) {
            order.push_back(text);
        }
    }
    return order;
}

class DeliveryTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DeliveryTest, EveryMessageHandedOutIsStoredInOrder)
{
    std::vector<std::string> args = {"--tcp",     "127.0.0.1:0", "-v",     "--interval", "0",
                                     "--backlog", "5",           "--seed", "7"};
    args.insert(args.end(), GetParam().simArgs.begin(), GetParam().simArgs.end());
    tools::SimProcess sim(args);
    const tools::SimStation& station = sim.First("tcp");
    tools::ScratchDirectory dir;
    const std::string folder = dir.Path().string();
    GatewayProcess gateway(
        folder,
        TestConfig(folder, {{"p1", station.host + ":" + std::to_string(station.port), ""}}));

    // Drained: every message was handed out and acknowledged, and the queues
    // answer empty.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const SimTraffic traffic = ReadSimTraffic(sim.Stderr());
            return traffic.drained && !traffic.handedOut.empty();
        },
        90s))
        << gateway.Process().Stderr();
    EXPECT_EQ(gateway.Stop(), 0) << gateway.Process().Stderr();
    sim.Stop();

    const SimTraffic traffic = ReadSimTraffic(sim.Stderr());
    const StoredMessages stored = ReadStoredMessages(folder, "p1");
    const std::vector<std::string> storedTexts = Texts(stored.raw);
    const std::set<std::string> inStore(storedTexts.begin(), storedTexts.end());
    for (const std::string& frame : Texts(traffic.handedOut)) {
        EXPECT_TRUE(inStore.contains(frame)) << "handed out but not stored: " << frame;
    }
    for (const std::string& frame : Texts(traffic.acknowledged)) {
        EXPECT_TRUE(inStore.contains(frame)) << "acknowledged but not stored: " << frame;
    }
    EXPECT_EQ(FirstOccurrences(stored.raw), FirstOccurrences(traffic.handedOut));
    if (GetParam().simArgs.empty()) {
        // Nothing failed: once each, none suspected.
        EXPECT_EQ(storedTexts, Texts(traffic.handedOut));
        EXPECT_EQ(stored.suspected, 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults,
                         DeliveryTest,
                         ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvex::gateway
