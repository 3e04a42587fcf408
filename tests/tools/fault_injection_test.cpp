// Each fault flag of the simulator gives the library the result it must
// report, over loopback TCP and over a pty.
#include <Talvex.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "library_link.h"
#include "sim_process.h"

namespace talvex::tools {
namespace {

// The library call made after the link is open. It has to match the command letter the case's
// fault is set on, or the fault would not be met.
enum class Call { kGetConfig, kGetInfo };

// One set of simulator flags and the result the library must return for it. With tcpOnly the case
// is left out of the pty runs.
struct FaultCase {
    const char* name;
    std::vector<std::string> faults;
    Call call;
    int expected;
    bool tcpOnly = false;
};

// Most faults are tied to the command R, so the identity exchange that opens the link stays
// undisturbed and only the call under test meets them. The two delays bracket the library's limit:
// 300 still succeeds and 2500 gives ERR_COMM. Status 0x03 becomes the result 3, while 0x40 holds
// flags only and counts as success.
const FaultCase kFaultCases[] = {
    {"delay_beyond_the_reply_limit",
     {"--delay", "2500", "--fault-on", "R"},
     Call::kGetConfig,
     ERR_COMM},
    {"delay_within_the_reply_limit",
     {"--delay", "300", "--fault-on", "R"},
     Call::kGetConfig,
     RESULT_OK},
    {"corrupted_crc", {"--corrupt-crc", "--fault-on", "R"}, Call::kGetConfig, ERR_CRC},
    {"status_0x03", {"--status", "R=0x03"}, Call::kGetConfig, 3},
    {"status_flags_only", {"--status", "R=0x40"}, Call::kGetConfig, RESULT_OK},
    {"dropped_reply", {"--drop", "--fault-on", "R"}, Call::kGetConfig, ERR_COMM},
    {"split_reply_completes",
     {"--split", "3", "--split-pause", "40", "--fault-on", "R"},
     Call::kGetConfig,
     RESULT_OK},
    {"noise_before_identity_is_skipped",
     {"--noise", "5", "--fault-on", "G"},
     Call::kGetInfo,
     RESULT_OK},
    {"connection_closed_after_the_probe", {"--close-after", "1"}, Call::kGetConfig, ERR_COMM, true},
};

struct FaultRun {
    FaultCase fault;
    std::string medium;
};

void PrintTo(const FaultRun& run, std::ostream* out)
{
    *out << run.fault.name << " over " << run.medium;
}

class FaultInjection : public testing::TestWithParam<FaultRun> {};

TEST_P(FaultInjection, GivesTheResultCode)
{
    const FaultRun& run = GetParam();
    std::vector<std::string> args = run.fault.faults;
    // No traffic of the simulator's own, so that nothing but the fault can disturb the reply.
    args.insert(args.end(), {"--interval", "0"});
    if (run.medium == "tcp") {
        args.insert(args.end(), {"--tcp", "127.0.0.1:0"});
    } else {
        args.push_back("--pty");
    }
    SimProcess sim(args);
    LibraryLink link(sim.First(run.medium));
    // Every fault in the table must let the link open, including the noise before identity, which
    // the probe itself meets.
    ASSERT_EQ(link.Result(), RESULT_OK);

    // 0xEE marks bytes that were not written. It tells a reply that arrived from one that did not,
    // in both branches below.
    unsigned char bytes[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    unsigned char flags = 0xEE;
    const int result =
        run.fault.call == Call::kGetInfo
            ? GetControllerInfo(link.Address(), &bytes[0], &bytes[1], &bytes[2], &flags,
                                link.Handle())
            : GetControllerConfig(link.Address(), &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                                  &bytes[4], &bytes[5], &bytes[6], &flags, link.Handle());
    EXPECT_EQ(result, run.fault.expected);
    if (result == RESULT_OK) {
        EXPECT_NE(bytes[0], 0xEE) << "the reply's fields arrived";
    } else {
        EXPECT_EQ(flags, 0xEE) << "nothing is written on failure";
    }
}

// Pairs each case with its media: eight cases run on both and one on tcp alone, which makes 8 * 2
// + 1 = 17 runs.
std::vector<FaultRun> AllRuns()
{
    std::vector<FaultRun> runs;
    for (const FaultCase& fault : kFaultCases) {
        runs.push_back({fault, "tcp"});
        if (!fault.tcpOnly) {
            runs.push_back({fault, "pty"});
        }
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Faults,
                         FaultInjection,
                         testing::ValuesIn(AllRuns()),
                         [](const testing::TestParamInfo<FaultRun>& info) {
                             // Gives names such as status_0x03_tcp; the medium keeps the two runs
                             // of a case apart.
                             return std::string(info.param.fault.name) + "_" + info.param.medium;
                         });

TEST(FaultInjection, IdentityWithAStatusNeverOpens)
{
    // Set on G, the command the link sends while opening, so the failure appears in link.Result()
    // before any other call is made.
    SimProcess sim({"--status", "G=0x03", "--interval", "0"});
    LibraryLink link(sim.First("tcp"));
    EXPECT_EQ(link.Result(), ERR_COMM) << "the probe takes only status 0x00";
}

TEST(FaultInjection, EverySecondReplyDropped)
{
    SimProcess sim({"--drop", "--fault-on", "k", "--fault-every", "2", "--interval", "0"});
    LibraryLink link(sim.First("tcp"));
    ASSERT_EQ(link.Result(), RESULT_OK);
    unsigned char work[4] = {};
    unsigned char flags = 0;
    const auto get = [&] {
        return GetWorkParameter(link.Address(), &work[0], &work[1], &work[2], &work[3], &flags,
                                link.Handle());
    };
    // The count covers replies to k alone: if the opening probe were counted, this first call
    // would be the second reply and be dropped. The third call shows that the link still works
    // after a lost reply.
    EXPECT_EQ(get(), RESULT_OK);
    EXPECT_EQ(get(), ERR_COMM);
    EXPECT_EQ(get(), RESULT_OK);
}

}  // namespace
}  // namespace talvex::tools
