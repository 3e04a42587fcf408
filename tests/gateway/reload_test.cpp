// SIGHUP: portals added and removed while the others run on; a file with
// errors changes nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "gateway_process.h"
#include "scratch_directory.h"
#include "sim_process.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;

TEST(Reload, AddsAndRemovesPortalsWithoutTouchingTheRest)
{
    tools::SimProcess sim({"--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0",
                           "--interval", "50"});
    std::vector<TestPortal> all = SimPortals(sim);
    tools::ScratchDirectory dir;
    const std::string folder = dir.Path().string();
    GatewayProcess gateway(folder, TestConfig(folder, {all[0], all[1]}));
    ASSERT_TRUE(gateway.WaitForLog("portal p1: link up", 10s));
    ASSERT_TRUE(gateway.WaitForLog("portal p2: link up", 10s));

    std::ofstream(gateway.ConfigPath()) << TestConfig(folder, {all[1], all[2]});
    gateway.Process().Signal(SIGHUP);
    ASSERT_TRUE(gateway.WaitForLog("reloaded: 1 portals started, 1 stopped", 10s))
        << gateway.Process().Stderr();
    ASSERT_TRUE(gateway.WaitForLog("portal p3: link up", 10s));

    // A broken file: refused with its line, the running portals keep going.
    std::ofstream(gateway.ConfigPath())
        << TestConfig(folder, {all[1], {"p4", "127.0.0.1:99999", ""}});
    gateway.Process().Signal(SIGHUP);
    ASSERT_TRUE(gateway.WaitForLog("reload refused: the running configuration stays", 10s));
    EXPECT_EQ(gateway.CountLog("talvexd.toml:20: portal[1].net: expected"), 1U)
        << gateway.Process().Stderr();

    const std::size_t before = ReadStoredMessages(folder, "p3").raw.size();
    EXPECT_TRUE(
        WaitUntil([&] { return ReadStoredMessages(folder, "p3").raw.size() > before; }, 10s));
    EXPECT_EQ(gateway.Stop(), 0) << gateway.Process().Stderr();

    // p2 ran through both reloads on its first link; p1 was stopped once.
    EXPECT_EQ(gateway.CountLog("portal p2: link up"), 1U);
    EXPECT_EQ(gateway.CountLog("portal p2: link down"), 0U);
    EXPECT_EQ(gateway.CountLog("portal p1: link up"), 1U);
    EXPECT_EQ(gateway.CountLog("portal p4"), 0U);
}

}  // namespace
}  // namespace talvex::gateway
