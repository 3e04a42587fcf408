// A soak through the simulator's faults over TCP and ptys, several links at
// once: every result must be the one the injected fault gives that reply, no
// failure may write an out-parameter, and descriptors and heap must be where
// they were after the warm-up. TALVEX_SOAK_ROUNDS rounds per link and
// scenario (default: a short run for CI).
#include <Talvex.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "exchanges.h"
#include "resource_use.h"
#include "sim_process.h"

namespace talvex::stress {
namespace {

using std::chrono::milliseconds;

// What the host does after an exchange the fault hit.
enum class Then {
    kGoOn,
    // Waits until a late reply is surely in, then hands it over with
    // GetActiveData, as a host that knows of late replies does.
    kWaitAndDrain,
    // Waits until a late reply is surely in and sends the next command.
    kWaitOnly,
    // Opens the link again (the connection was closed).
    kReopen,
};

struct Scenario {
    const char* name;
    std::vector<std::string> faults;  // talvex-sim options
    std::set<std::uint8_t> hit;       // the commands given as --fault-on
    unsigned every = 1;               // --fault-every
    int hitResult = RESULT_OK;        // what an exchange the fault hit returns
    Then then = Then::kGoOn;
    bool tcpOnly = false;
    unsigned closeAfter = 0;  // --close-after
};

// A late reply comes 2500 ms after the request, 1500 ms after the 1000 ms
// in which no byte came, and the host waits 2000 ms more before it goes on:
// margins that a loaded machine's scheduling does not eat up.
constexpr milliseconds kLateReplyWait{2000};

const Scenario kScenarios[] = {
    {"delay_beyond_the_limit", {"--delay", "2500"}, {'R'}, 4, ERR_COMM, Then::kWaitAndDrain},
    {"late_reply_is_not_the_next_reply", {"--delay", "2500"}, {'R'}, 4, ERR_COMM, Then::kWaitOnly},
    {"delay_within_the_limit_and_split",
     {"--delay", "300", "--split", "5", "--split-pause", "20"},
     {'R', 'k'}},
    {"split_reply", {"--split", "3", "--split-pause", "40"}, {'R', 'k', 't'}},
    {"split_fixed_length_reply", {"--split", "2", "--split-pause", "40"}, {'G', 'M'}},
    {"trickle", {"--split", "1", "--split-pause", "3"}, {'R', 'k', 't'}},
    {"noise_before_fixed_length_reply", {"--noise", "6"}, {'G', 'M'}},
    {"corrupted_crc", {"--corrupt-crc"}, {'R', 't'}, 3, ERR_CRC},
    {"split_and_corrupted_crc",
     {"--split", "4", "--split-pause", "30", "--corrupt-crc"},
     {'R'},
     2,
     ERR_CRC},
    {"dropped_reply", {"--drop"}, {'k', 'M'}, 3, ERR_COMM},
    {"closed_connection", {}, {}, 1, ERR_COMM, Then::kReopen, true, 25},
};

int Rounds()
{
    const char* text = std::getenv("TALVEX_SOAK_ROUNDS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 6;
}

std::vector<std::string> SimArgs(const Scenario& scenario, int tcp, int ptys)
{
    std::vector<std::string> args = StationArgs(tcp, ptys);
    args.insert(args.end(), scenario.faults.begin(), scenario.faults.end());
    if (!scenario.hit.empty()) {
        std::ostringstream commands;
        for (const std::uint8_t command : scenario.hit) {
            commands << (command == *scenario.hit.begin() ? "" : ",") << static_cast<char>(command);
        }
        args.insert(args.end(), {"--fault-on", commands.str(), "--fault-every",
                                 std::to_string(scenario.every)});
    }
    if (scenario.closeAfter > 0) {
        args.insert(args.end(), {"--close-after", std::to_string(scenario.closeAfter)});
    }
    return args;
}

// Totals over every scenario, printed at the end of the run.
struct Totals {
    std::mutex lock;
    std::map<int, long> byResult;
    long exchanges = 0;
    long wrong = 0;
};
Totals& AllTotals()
{
    static Totals totals;
    return totals;
}

// One link's run: which replies the fault hits is counted as the simulator
// counts them, per controller over the commands it was given.
class LinkRun {
public:
    LinkRun(const Scenario& scenario, SimLink& link) : scenario_(scenario), link_(link) {}

    // The first round, whose results are checked like the rest.
    void Open()
    {
        framesOnConnection_ = 0;
        Expect("open", link_.Open(), ExpectedFor('G'));
        framesOnConnection_ = 1;
    }

    void Round()
    {
        for (const Exchange exchange : kRound) {
            const std::uint8_t command = CommandOf(exchange);
            const int expected = ExpectedFor(command);
            const Outcome outcome = link_.Run(exchange);
            ++framesOnConnection_;
            const std::string name(1, static_cast<char>(command));
            Expect(name, outcome.result, expected);
            if (!outcome.consistent) {
                Wrong(name + ": wrong fields");
            }
            if (expected != RESULT_OK || outcome.result != RESULT_OK) {
                After();
            }
        }
    }

    std::string Problems() const { return problems_; }
    std::map<int, long> Results() const { return results_; }
    long Exchanges() const { return exchanges_; }

private:
    int ExpectedFor(std::uint8_t command)
    {
        if (scenario_.closeAfter > 0) {
            // The connection ends once closeAfter frames are answered.
            return framesOnConnection_ == scenario_.closeAfter ? scenario_.hitResult : RESULT_OK;
        }
        if (scenario_.hit.count(command) == 0) {
            return RESULT_OK;
        }
        return ++hitCount_ % scenario_.every == 0 ? scenario_.hitResult : RESULT_OK;
    }

    void After()
    {
        switch (scenario_.then) {
            case Then::kGoOn:
                break;
            case Then::kWaitAndDrain:
                std::this_thread::sleep_for(kLateReplyWait);
                link_.Drain();
                break;
            case Then::kWaitOnly:
                std::this_thread::sleep_for(kLateReplyWait);
                break;
            case Then::kReopen:
                Open();
                break;
        }
    }

    void Expect(const std::string& what, int result, int expected)
    {
        ++exchanges_;
        ++results_[result];
        if (result != expected) {
            std::ostringstream problem;
            problem << what << ": " << result << " where the fault gives " << expected;
            Wrong(problem.str());
        }
    }

    void Wrong(const std::string& problem)
    {
        if (++wrong_ <= 5) {
            std::ostringstream line;
            line << (link_.Serial() ? "pty " : "tcp ") << problem << "\n";
            problems_ += line.str();
        }
    }

    const Scenario& scenario_;
    SimLink& link_;
    unsigned hitCount_ = 0;
    unsigned framesOnConnection_ = 0;
    long exchanges_ = 0;
    long wrong_ = 0;
    std::map<int, long> results_;
    std::string problems_;
};

void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

class FaultSoak : public testing::TestWithParam<Scenario> {};

TEST_P(FaultSoak, EveryResultIsTheFaults)
{
    const Scenario& scenario = GetParam();
    // A reopen must not run beside other calls, so that scenario keeps its
    // links on one thread.
    const bool oneThread = scenario.then == Then::kReopen;
    const int tcp = 2;
    const int ptys = scenario.tcpOnly ? 0 : 2;
    tools::SimProcess sim(SimArgs(scenario, tcp, ptys));
    std::vector<std::unique_ptr<SimLink>> links;
    std::vector<std::unique_ptr<LinkRun>> runs;
    for (const tools::SimStation& station : sim.Stations()) {
        links.push_back(std::make_unique<SimLink>(station));
        runs.push_back(std::make_unique<LinkRun>(scenario, *links.back()));
        runs.back()->Open();
        runs.back()->Round();
    }
    const ResourceUse warm = CurrentUse();

    const int rounds = Rounds();
    if (oneThread) {
        for (int round = 1; round < rounds; ++round) {
            for (const auto& run : runs) {
                run->Round();
            }
        }
    } else {
        std::vector<std::thread> threads;
        threads.reserve(runs.size());
        for (const auto& run : runs) {
            threads.emplace_back([&run, rounds] {
                for (int round = 1; round < rounds; ++round) {
                    run->Round();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    const ResourceUse end = CurrentUse();

    std::string problems;
    Totals& totals = AllTotals();
    const std::lock_guard guard(totals.lock);
    for (const auto& run : runs) {
        problems += run->Problems();
        totals.exchanges += run->Exchanges();
        for (const auto& [result, count] : run->Results()) {
            totals.byResult[result] += count;
        }
    }
    EXPECT_EQ(problems, "");
    EXPECT_EQ(end.descriptors, warm.descriptors);
    // The test's own bookkeeping stays within this; a leak of a few bytes an
    // exchange does not.
    EXPECT_LE(end.heapBytes, warm.heapBytes + 16384)
        << "heap after warm-up " << warm.heapBytes << ", at the end " << end.heapBytes;
}

INSTANTIATE_TEST_SUITE_P(Faults,
                         FaultSoak,
                         testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// The totals of the scenarios run in this process.
class TotalsPrinter : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& /*test*/) override
    {
        Totals& totals = AllTotals();
        std::printf("soak: %ld exchanges", totals.exchanges);
        for (const auto& [result, count] : totals.byResult) {
            std::printf(", %ld gave %d", count, result);
        }
        std::printf("\n");
    }
};

const bool kPrinterAdded = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TotalsPrinter);
    return true;
}();

}  // namespace
}  // namespace talvex::stress
