// The command lines of talvex-spy and talvex-sim: a bad one exits 64 in
// both, as in talvexctl; --version names the release; and a replay of a
// file that cannot be read says why.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "raw_stream.h"
#include "sim_process.h"
#include "spy_process.h"

namespace talvex::tools {
namespace {

// Applies to reading the output and to waiting for the exit separately, so one case can take up to
// twice this long.
constexpr std::chrono::seconds kLimit{10};

// One run of a tool: the arguments, the exit status it must give and a piece of text it must
// print. The name becomes part of the test's name, so it has to be unique and hold only letters,
// digits and underscores.
struct CommandLine {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* said;  // on stdout or stderr
};

// gtest finds this by argument-dependent lookup and prints the name in failure messages, not the
// raw bytes of the struct.
void PrintTo(const CommandLine& line, std::ostream* out)
{
    *out << line.name;
}

const CommandLine kLines[] = {
    {"spy_unknown_option", TALVEX_SPY_PATH, {"--nonsense"}, 64, "nonsense"},
    {"spy_nothing_to_do", TALVEX_SPY_PATH, {}, 64, "--listen"},
    {"spy_bad_endpoint", TALVEX_SPY_PATH, {"--listen", "here", "--to", "there"}, 64, "HOST:PORT"},
    {"spy_gap_out_of_range", TALVEX_SPY_PATH, {"--replay", "x", "--gap", "0"}, 64, "gap"},
    {"spy_version", TALVEX_SPY_PATH, {"--version"}, 0, "talvex-spy " TALVEX_EXPECTED_VERSION},
    {"spy_help", TALVEX_SPY_PATH, {"--help"}, 0, "--pcap"},
    {"spy_replay_missing",
     TALVEX_SPY_PATH,
     {"--replay", "/nonexistent"},
     1,
     "talvex-spy: cannot open /nonexistent: No such file or directory"},
    {"sim_unknown_option", TALVEX_SIM_PATH, {"--nonsense"}, 64, "nonsense"},
    {"sim_bad_address", TALVEX_SIM_PATH, {"--address", "300"}, 64, "address"},
    {"sim_too_many_links", TALVEX_SIM_PATH, {"--link", "a"}, 64, "more links than ptys"},
    {"sim_version", TALVEX_SIM_PATH, {"--version"}, 0, "talvex-sim " TALVEX_EXPECTED_VERSION},
};

class ToolCommandLine : public testing::TestWithParam<CommandLine> {};

TEST_P(ToolCommandLine, ExitsAsDocumented)
{
    const CommandLine& line = GetParam();
    ChildProcess tool(line.program, line.args);
    // Reads to the end before waiting for the exit: a tool blocked on a full output pipe would
    // never finish.
    const std::string out = tool.ReadRest(kLimit);
    EXPECT_EQ(tool.Wait(kLimit), line.status);
    // Both streams are searched together, so a case does not depend on which one the tool writes
    // to.
    const std::string said = out + tool.Stderr();
    EXPECT_NE(said.find(line.said), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Tools,
                         ToolCommandLine,
                         testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<CommandLine>& info) {
                             return info.param.name;
                         });

TEST(SpyJson, TimesAreUtcAndStatisticsAreRecords)
{
    SimProcess sim({"--tcp", "127.0.0.1:0", "--interval", "0"});
    // The spy sits between host and simulator. Both ports are chosen by the system, so the
    // simulator must be started first for its port to be known.
    SpyProcess spy(
        {"--listen", "127.0.0.1:0", "--to", "127.0.0.1:" + std::to_string(sim.First("tcp").port)});
    const RawStream host = RawStream::Connect(spy.Station().port);
    ASSERT_TRUE(host.Write({0x05, 0x00, 0x74, 0x2D, 0x35}));  // statistics
    // ReadUntil returns everything up to the match, so the reply is the last element; the
    // request's own record comes before it.
    const nlohmann::json reply = spy.ReadUntil(FrameNamed("to_host", "reply to statistics")).back();
    // Needs exactly six decimals and a closing Z, so a time ending in 04:05:06.000007Z passes and
    // one with an offset such as +01:00 does not.
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");
    EXPECT_TRUE(std::regex_match(reply["time"].get<std::string>(), utc)) << reply;
    for (const char* record : {"stat1", "stat2", "stat3"}) {
        // Must be fatal: reply is const, and reading a missing key of a const json object is
        // undefined.
        ASSERT_TRUE(reply["fields"].contains(record)) << reply;
        EXPECT_TRUE(reply["fields"][record]["value16"].is_number()) << reply;
        EXPECT_TRUE(reply["fields"][record]["value8"].is_number()) << reply;
    }
    // Accepts upper-case pairs with single spaces between them, such as "05 00 74", and no space
    // at the end.
    EXPECT_TRUE(
        std::regex_match(reply["hex"].get<std::string>(), std::regex("([0-9A-F]{2} )*[0-9A-F]{2}")))
        << reply;
}

}  // namespace
}  // namespace talvex::tools
