// One thread per handle, eight handles at once, four over TCP and four over
// ptys against one talvex-sim: every result and every field must be right.
// The suite runs under ThreadSanitizer in CI.
#include <Talvex.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "exchanges.h"
#include "sim_process.h"

namespace talvex::stress {
namespace {

constexpr int kTcpLinks = 4;
constexpr int kPtyLinks = 4;
constexpr int kRounds = 40;

TEST(ConcurrentHandles, EightThreadsEachOnItsOwnHandle)
{
    tools::SimProcess sim(StationArgs(kTcpLinks, kPtyLinks));
    ASSERT_EQ(sim.Stations().size(), static_cast<std::size_t>(kTcpLinks + kPtyLinks));
    std::vector<std::unique_ptr<SimLink>> links;
    for (const tools::SimStation& station : sim.Stations()) {
        links.push_back(std::make_unique<SimLink>(station));
        ASSERT_EQ(links.back()->Open(), RESULT_OK);
    }

    std::atomic<int> wrong{0};
    std::atomic<int> exchanges{0};
    std::vector<std::thread> threads;
    threads.reserve(links.size());
    for (const auto& link : links) {
        threads.emplace_back([&wrong, &exchanges, &link = *link] {
            for (int round = 0; round < kRounds; ++round) {
                for (const Exchange exchange : kRound) {
                    const Outcome outcome = link.Run(exchange);
                    ++exchanges;
                    if (outcome.result != RESULT_OK || !outcome.consistent) {
                        ++wrong;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0) << "of " << exchanges << " exchanges";
    EXPECT_EQ(exchanges, (kTcpLinks + kPtyLinks) * kRounds * static_cast<int>(kRound.size()));
}

}  // namespace
}  // namespace talvex::stress
