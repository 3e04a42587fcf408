// talvexd run by a test: its own configuration file in the test's folder,
// its stderr read for log lines, stopped (or killed) by its PID.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "sim_process.h"
#include "store/sqlite_store.h"

namespace talvex::gateway {

struct TestPortal {
    std::string id;
    std::string net;    // "127.0.0.1:PORT"
    std::string extra;  // more TOML lines for the portal's table
};

// A configuration with the store and a JSON Lines file in `dir`, short poll
// and reconnect intervals, and the given portals; `extra` is appended to
// the [store] table.
std::string TestConfig(const std::string& dir,
                       const std::vector<TestPortal>& portals,
                       const std::string& extra = {},
                       int pollIntervalMs = 50);

// talvex-sim's arguments for `controllers` controllers on free loopback
// ports, after `options`.
std::vector<std::string> SimArguments(int controllers, std::vector<std::string> options);

// One portal per controller of `sim`, named PREFIX1, PREFIX2, ...
std::vector<TestPortal> SimPortals(const tools::SimProcess& sim, const char* prefix = "p");

// "p3" from ("p", 3): appended piece by piece, which GCC 12 at -O3 reads
// without a false overlap warning.
std::string NumberedId(const char* prefix, int number);

// Polls `done` every few milliseconds until it holds or `limit` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

class GatewayProcess {
public:
    // Writes `config` to DIR/talvexd.toml and starts talvexd on it.
    GatewayProcess(const std::string& dir, const std::string& config);

    // Waits for `count` log lines containing `text`.
    bool WaitForLog(const std::string& text,
                    std::chrono::milliseconds limit,
                    std::size_t count = 1);
    std::size_t CountLog(const std::string& text) const;

    // Waits for talvexd's "running" line, then stops it with SIGTERM;
    // returns its exit status.
    int Stop();

    tools::ChildProcess& Process() { return *process_; }
    const std::string& ConfigPath() const { return configPath_; }

private:
    std::string configPath_;
    std::unique_ptr<tools::ChildProcess> process_;
};

// The store file of a test folder, opened beside the running gateway.
std::unique_ptr<SqliteStore> OpenTestStore(const std::string& dir);

// The raw frames of the portal messages in the store, in sequence order,
// and how many were marked as suspected redeliveries.
struct StoredMessages {
    std::vector<std::vector<std::uint8_t>> raw;
    std::size_t suspected = 0;
};
StoredMessages ReadStoredMessages(const std::string& dir, const std::string& portal);

}  // namespace talvex::gateway
