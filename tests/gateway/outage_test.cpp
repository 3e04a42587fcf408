// Portals that are down (nothing listens) or hung (a listener that accepts
// in the kernel and never answers) beside healthy ones: the healthy ones
// keep their poll period.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "common/tcp_listener.h"
#include "gateway_process.h"
#include "scratch_directory.h"
#include "service/gateway_service.h"
#include "sim_process.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;

constexpr int kHealthy = 10;
constexpr int kHung = 50;
constexpr int kDown = 50;
// The configured poll period; the longest gap accepted below is twice this, 1000 ms.
constexpr int kPollMs = 500;

TEST(Outage, HundredDeadPortalsDoNotDelayTenHealthyOnes)
{
    tools::SimProcess sim(SimArguments(kHealthy, {"--interval", "100"}));
    std::vector<TestPortal> portals = SimPortals(sim, "healthy");
    std::vector<tools::UniqueFd> hung;
    for (int i = 0; i < kHung; ++i) {
        std::uint16_t port = 0;
        std::string error;
        // Port 0 lets the kernel choose a free port. The descriptor stays in `hung` for the whole
        // test, because closing it would turn a hung portal into a refused one.
        hung.push_back(tools::ListenTcp("127.0.0.1", 0, &port, &error));
        ASSERT_TRUE(hung.back().Valid()) << error;
        portals.push_back({NumberedId("hung", i), "127.0.0.1:" + std::to_string(port), ""});
    }
    // Bound and closed on 127.0.0.2, where the other tests never listen: refused.
    for (int i = 0; i < kDown; ++i) {
        std::uint16_t port = 0;
        std::string error;
        // The listener is a temporary and closes at the end of this statement, while `port` keeps
        // the number that now refuses connections.
        ASSERT_TRUE(tools::ListenTcp("127.0.0.2", 0, &port, &error).Valid()) << error;
        portals.push_back({NumberedId("down", i), "127.0.0.2:" + std::to_string(port), ""});
    }

    tools::ScratchDirectory dir;
    const std::string folder = dir.Path().string();
    const std::string path = folder + "/talvexd.toml";
    std::ofstream(path) << TestConfig(folder, portals, "", kPollMs);
    const ConfigResult loaded = LoadConfig(path);
    ASSERT_TRUE(loaded.config) << loaded.errors.front();

    GatewayService service(loaded.config);
    std::thread loop([&service] { service.Run(); });
    // True once all ten healthy portals are up with at least `polls` polls each. The id prefix
    // tells them apart from the dead ones.
    const auto healthyPolled = [&](std::uint64_t polls) {
        int ready = 0;
        for (const PortalState& state : service.Portals().Snapshot()) {
            if (state.id.rfind("healthy", 0) == 0 && state.link == LinkState::kUp &&
                state.counters.polls >= polls) {
                ++ready;
            }
        }
        return ready == kHealthy;
    };
    // Long enough for every dead portal to fail its opens a few times over.
    const bool polled = WaitUntil([&] { return healthyPolled(12); }, 60s);
    // Taken before Stop(), so the links are judged as they were while the service ran. The
    // assertions wait until after join(), since returning early with a joinable thread would
    // terminate the process.
    const std::vector<PortalState> states = service.Portals().Snapshot();
    service.Stop();
    loop.join();
    ASSERT_TRUE(polled);
    ASSERT_EQ(states.size(), static_cast<std::size_t>(kHealthy + kHung + kDown));
    std::int64_t longest = 0;
    for (const PortalState& state : states) {
        SCOPED_TRACE(state.id);
        if (state.id.rfind("healthy", 0) == 0) {
            // With a 500 ms period this allows 1000 ms, so one late poll passes but a portal held
            // up by its dead neighbours does not.
            EXPECT_LE(state.longestPollGapMs, 2 * kPollMs);
            longest = std::max(longest, state.longestPollGapMs);
            EXPECT_EQ(state.counters.reconnects, 0U);
        } else {
            // Holds for the hung portals too: a TCP connection that the kernel accepted does not
            // count as a link.
            EXPECT_EQ(state.link, LinkState::kDown);
            EXPECT_FALSE(state.lastError.empty());
        }
    }
    std::cout << "poll interval " << kPollMs << " ms, longest gap of a healthy portal " << longest
              << " ms\n";
}

}  // namespace
}  // namespace talvex::gateway
