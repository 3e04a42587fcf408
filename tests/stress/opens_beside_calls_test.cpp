// Opens, replacements and closes running beside calls on other handles:
// pollers exchange on their own links to talvex-sim while other threads
// open, replace and close links to other controllers (TCP on several
// loopback addresses, and ptys) and change the trace function, all in a
// loop. Every result is checked. The suite runs under ThreadSanitizer in CI.
#include <Talvex.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchanges.h"
#include "sim_process.h"

namespace talvex::stress {
namespace {

constexpr int kTcpLinks = 6;
constexpr int kPtyLinks = 2;
constexpr int kPollerRounds = 30;

// Stations by their place in the simulator's list: TCP first, then ptys.
enum Station {
    kPolledTcp1,
    kPolledTcp2,
    kReopenedTcp,
    kReplacedTcp,
    kEndpointTcp,
    kSecondReopenedTcp,
    kPolledPty,
    kReopenedPty,
};

struct Tally {
    std::atomic<int> wrong{0};
    std::atomic<int> done{0};
    void Check(bool right)
    {
        done.fetch_add(1);
        if (!right) {
            wrong.fetch_add(1);
        }
    }
};

void CountEvent(void* context, int, int, const unsigned char*, int)
{
    static_cast<std::atomic<long>*>(context)->fetch_add(1);
}

TEST(OpensBesideCalls, PollersKeepExchangingWhileOtherLinksOpenReplaceAndClose)
{
    tools::SimProcess sim(StationArgs(kTcpLinks, kPtyLinks));
    const std::vector<tools::SimStation>& stations = sim.Stations();
    ASSERT_EQ(stations.size(), static_cast<std::size_t>(kTcpLinks + kPtyLinks));

    std::vector<std::unique_ptr<SimLink>> polled;
    for (const Station station : {kPolledTcp1, kPolledTcp2, kPolledPty}) {
        polled.push_back(std::make_unique<SimLink>(stations[station]));
        ASSERT_EQ(polled.back()->Open(), RESULT_OK);
    }

    Tally polls;
    std::atomic<int> pollersLeft{static_cast<int>(polled.size())};
    std::vector<std::thread> threads;
    threads.reserve(polled.size() + 8);
    for (const auto& link : polled) {
        threads.emplace_back([&polls, &pollersLeft, &link = *link] {
            for (int round = 0; round < kPollerRounds; ++round) {
                for (const Exchange exchange : kRound) {
                    const Outcome outcome = link.Run(exchange);
                    polls.Check(outcome.result == RESULT_OK && outcome.consistent);
                }
            }
            pollersLeft.fetch_sub(1);
        });
    }

    // Each churner repeats its step until the pollers are done.
    Tally churns;
    auto churn = [&](std::function<void()> step) {
        threads.emplace_back([&pollersLeft, step = std::move(step)] {
            while (pollersLeft.load() > 0) {
                step();
            }
        });
    };
    for (const Station station : {kReopenedTcp, kSecondReopenedTcp, kReopenedPty}) {
        churn([&churns, link = std::make_shared<SimLink>(stations[station])] {
            churns.Check(link->Open() == RESULT_OK);
            churns.Check(link->Run(Exchange::kInfo).result == RESULT_OK);
            link->Close();
        });
    }
    // Same-address replacement: every open replaces the link before it.
    churn([&churns, &station = stations[kReplacedTcp]] {
        unsigned char address = 0x00;
        int handle = -1;
        churns.Check(OpenNetPort(station.port, station.host.c_str(), &address, &handle) ==
                     RESULT_OK);
        unsigned char info[3] = {};
        unsigned char flags = 0;
        churns.Check(GetControllerInfo(&address, &info[0], &info[1], &info[2], &flags, handle) ==
                     RESULT_OK);
    });
    churn([&churns, &station = stations[kEndpointTcp]] {
        unsigned char address = 0x00;
        int handle = -1;
        churns.Check(OpenNetEndpoint(station.port, station.host.c_str(), &address, &handle) ==
                     RESULT_OK);
        churns.Check(CloseNetPort(handle) == RESULT_OK);
    });
    // Closes of handles that hold nothing, and of every serial link but
    // none: CloseComPort would take the pollers' pty, so it is not run.
    churn([&churns] {
        churns.Check(CloseNetPort(0) == ERR_INVALID_HANDLE);
        churns.Check(CloseSpecComPort(255) == ERR_COMM);
    });
    std::atomic<long> traced{0};
    churn([&churns, &traced] {
        churns.Check(SetTraceFunction(CountEvent, &traced) == RESULT_OK);
        churns.Check(SetTraceFunction(nullptr, nullptr) == RESULT_OK);
    });

    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(polls.wrong.load(), 0) << "of " << polls.done.load() << " polls";
    EXPECT_EQ(polls.done.load(),
              static_cast<int>(polled.size()) * kPollerRounds * static_cast<int>(kRound.size()));
    EXPECT_EQ(churns.wrong.load(), 0) << "of " << churns.done.load() << " opens, closes and calls";
    EXPECT_GT(churns.done.load(), 0);
    // The replaced station's last link is still open: a close of every
    // network link but the pollers' would be a guess at its handle.
    unsigned char address = 0x00;
    int handle = -1;
    EXPECT_EQ(OpenNetPort(stations[kReplacedTcp].port, stations[kReplacedTcp].host.c_str(),
                          &address, &handle),
              RESULT_OK);
    EXPECT_EQ(CloseNetPort(handle), RESULT_OK);
}

}  // namespace
}  // namespace talvex::stress
