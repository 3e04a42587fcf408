/*
 * Runs talvexd as a child process for the tests and reads back what it did. A test passes the text
 * from TestConfig() to GatewayProcess, which writes it to a file and starts the program; the test
 * then follows the log or the store until a condition holds. The directory ties the parts
 * together: the configuration puts store.db there and OpenTestStore() looks for it there, so both
 * must be given the same one.
 */
#include "gateway_process.h"

#include <fstream>
#include <thread>

namespace talvex::gateway {

std::string TestConfig(const std::string& dir,
                       const std::vector<TestPortal>& portals,
                       const std::string& extra,
                       int pollIntervalMs)
{
    std::string text = "[gateway]\nsite = \"test\"\nid = \"gw\"\npoll_interval_ms = ";
    text += std::to_string(pollIntervalMs);
    text += "\nreconnect_initial_ms = 20\nreconnect_max_ms = 200\n\n[store]\npath = \"";
    text += dir;
    text += "/store.db\"\n";
    // Lands right after the [store] table, so keys at its start belong to that table until it
    // opens another. A portal's own extra text extends its [[portal]] entry in the same way.
    text += extra;
    text += "\n[[outputs.jsonl]]\npath = \"";
    text += dir;
    text += "/events.jsonl\"\n";
    for (const TestPortal& portal : portals) {
        text += "\n[[portal]]\nid = \"";
        text += portal.id;
        text += "\"\nnet = \"";
        text += portal.net;
        text += "\"\n";
        text += portal.extra;
    }
    // Each test's gateway takes a free port for its HTTP API.
    text += "\n[http]\nlisten = \"127.0.0.1:0\"\n";
    return text;
}

std::string NumberedId(const char* prefix, int number)
{
    std::string id = prefix;
    id += std::to_string(number);
    return id;
}

std::vector<std::string> SimArguments(int controllers, std::vector<std::string> options)
{
    for (int i = 0; i < controllers; ++i) {
        // Port 0 lets the system pick a free port for each controller.
        options.insert(options.end(), {"--tcp", "127.0.0.1:0"});
    }
    return options;
}

std::vector<TestPortal> SimPortals(const tools::SimProcess& sim, const char* prefix)
{
    std::vector<TestPortal> portals;
    for (const tools::SimStation& station : sim.Stations()) {
        portals.push_back({NumberedId(prefix, station.number),
                           station.host + ":" + std::to_string(station.port), ""});
    }
    return portals;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it runs at least once even with a limit of
    // zero.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

GatewayProcess::GatewayProcess(const std::string& dir, const std::string& config)
    : configPath_(dir + "/talvexd.toml")
{
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child reads it.
    std::ofstream(configPath_) << config;
    process_ = std::make_unique<tools::ChildProcess>(
        TALVEXD_PATH, std::vector<std::string>{"--config", configPath_});
}

int GatewayProcess::Stop()
{
    // Keeps SIGTERM from arriving in the middle of start-up. The result is ignored: a process that
    // never got that far is stopped all the same.
    WaitForLog("talvexd: running:", std::chrono::seconds(10));
    return process_->Stop(SIGTERM);
}

std::size_t GatewayProcess::CountLog(const std::string& text) const
{
    const std::string log = process_->Stderr();
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++count;
    }
    return count;
}

// Counts from the start of the process, not from this call: to see a line appear a second time,
// ask for 2.
bool GatewayProcess::WaitForLog(const std::string& text,
                                std::chrono::milliseconds limit,
                                std::size_t count)
{
    return WaitUntil([&] { return CountLog(text) >= count; }, limit);
}

std::unique_ptr<SqliteStore> OpenTestStore(const std::string& dir)
{
    StoreOptions options;
    options.path = dir + "/store.db";
    return std::make_unique<SqliteStore>(options);
}

// Keeps store order and duplicates, which callers compare, and skips events that carry no raw
// frame.
StoredMessages ReadStoredMessages(const std::string& dir, const std::string& portal)
{
    const auto store = OpenTestStore(dir);
    StoredMessages messages;
    for (const StoredEvent& stored : store->EventsAfter(0, portal, 1000000)) {
        if (!stored.event.raw.empty()) {
            messages.raw.push_back(stored.event.raw);
            messages.suspected += stored.event.redeliverySuspected ? 1 : 0;
        }
    }
    return messages;
}

}  // namespace talvex::gateway
