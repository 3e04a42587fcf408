// Durable events per second into the store with synchronous=FULL: one
// thread per portal appending as a worker does, committed together.
// Usage: talvexd_store_bench [EVENTS_PER_PORTAL]
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include "gateway_process.h"
#include "scratch_directory.h"
#include "store/sqlite_store.h"

namespace {

using talvex::gateway::AppendResult;
using talvex::gateway::Event;
using talvex::gateway::EventKind;

// Appends perPortal events from one thread per portal to a single store and returns events per
// second. The store is opened before the clock starts and outlives the workers, which hold a
// reference to it, because they are joined before it goes out of scope.
double Run(const std::string& path, int portals, int perPortal)
{
    talvex::gateway::StoreOptions options;
    options.path = path;
    talvex::gateway::SqliteStore store(options);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(portals));
    for (int p = 0; p < portals; ++p) {
        workers.emplace_back([&store, p, perPortal] {
            for (int i = 0; i < perPortal; ++i) {
                Event event;
                event.portal = talvex::gateway::NumberedId("p", p);
                event.kind = EventKind::kTag;
                event.receivedAt = talvex::gateway::NowMillis();
                // A tag message's size: head, flag, a 12-byte code, framing.
                event.raw.assign(24, static_cast<std::uint8_t>(i));
                event.fields = {{"head", "01 01 11 00 01 02"},
                                {"tag", "30 91 44 40 BC F4 CE 91 A7 A3 D1 9C"}};
                // Each worker waits for its own commit before the next append, so at most one
                // event per portal can share a commit: up to 64 with 64 portals, a single one with
                // one.
                if (store.Append(event).result != AppendResult::kCommitted) {
                    std::cerr << "append failed\n";
                    // Ends the whole process, so no rate is printed for an incomplete run.
                    std::exit(1);
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // With 64 portals and 200 events each, 12,800 events in 4 s give 3,200 a second.
    return portals * perPortal / took.count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int perPortal = argc > 1 ? std::atoi(argv[1]) : 200;
    std::cout
        << "durable events/s with synchronous=FULL (goal >= 2500, group commit across portals)\n";
    for (const int portals : {1, 16, 64, 255}) {
        // A new directory per round gives each run an empty database.
        talvex::tools::ScratchDirectory dir;
        const double rate = Run(dir.Path().string() + "/store.db", portals, perPortal);
        std::cout << "  " << portals << " portals x " << perPortal
                  << " events: " << static_cast<long>(rate) << " events/s"
                  << (portals > 1 ? (rate >= 2500 ? "  (meets the goal)" : "  (misses the goal)")
                                  : "  (no batching)")
                  << "\n";
    }
    return 0;
}
