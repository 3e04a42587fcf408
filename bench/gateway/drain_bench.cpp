// Portals with deep backlogs drained by talvexd into its store with
// synchronous=FULL, end to end: events committed (and acknowledged) per
// second, beside the goal of 2,500.
// Usage: talvexd_drain_bench [PORTALS]
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "gateway_process.h"
#include "scratch_directory.h"
#include "sim_process.h"

int main(int argc, char** argv)
{
    using namespace talvex;
    using namespace std::chrono_literals;
    const int count = argc > 1 ? std::atoi(argv[1]) : 64;
    // 70 passes leave about 200 messages per controller, within its queues.
    tools::SimProcess sim(gateway::SimArguments(count, {"--interval", "0", "--backlog", "70"}));
    std::vector<gateway::TestPortal> portals = gateway::SimPortals(sim);
    tools::ScratchDirectory dir;
    const std::string folder = dir.Path().string();
    gateway::GatewayProcess talvexd(folder, gateway::TestConfig(folder, portals, "", 100));

    // Counted once nothing new arrived for a second after the first message:
    // the backlogs are empty.
    const auto store = gateway::OpenTestStore(folder);
    std::int64_t seen = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    const auto started = std::chrono::steady_clock::now();
    auto quietSince = started;
    while (first == 0 ? std::chrono::steady_clock::now() - started < 60s
                      : std::chrono::steady_clock::now() - quietSince < 1s) {
        std::this_thread::sleep_for(20ms);
        const auto events = store->EventsAfter(seen, std::nullopt, 1000000);
        if (events.empty()) {
            continue;
        }
        for (const auto& stored : events) {
            if (!stored.event.raw.empty()) {
                first = first == 0 ? stored.event.receivedAt : first;
                last = stored.event.receivedAt;
            }
        }
        seen = events.back().position;
        quietSince = std::chrono::steady_clock::now();
    }
    const auto messages = [&] {
        std::int64_t n = 0;
        for (const auto& stored : store->EventsAfter(0, std::nullopt, 10000000)) {
            n += stored.event.raw.empty() ? 0 : 1;
        }
        return n;
    }();
    const double seconds = static_cast<double>(last - first) / 1000.0;
    const double rate = seconds > 0 ? static_cast<double>(messages) / seconds : 0;
    std::cout << count << " portals with deep backlogs: " << messages << " messages committed and "
              << "acknowledged in " << seconds << " s: " << static_cast<long>(rate)
              << " durable events/s (goal >= 2500)" << (rate >= 2500 ? "" : "  (misses the goal)")
              << "\n";
    if (talvexd.Stop() != 0 || messages == 0) {
        std::cerr << talvexd.Process().Stderr();
        return 1;
    }
    return 0;
}
