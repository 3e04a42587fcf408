// talvex-spy on a serial line, with real ptys: it takes a device that a
// host set up before it, leaves it as it found it on every way out, and
// says what the kernel refused when the device is held elsewhere.
#include <Talvex.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "library_link.h"
#include "raw_stream.h"
#include "sim_process.h"
#include "spy_process.h"

namespace talvex::tools {
namespace {

using Args = std::vector<std::string>;

constexpr std::chrono::seconds kLimit{10};

bool Exclusive(const std::string& device)
{
    const RawStream stream = RawStream::OpenDevice(device);
    int exclusive = 0;
    EXPECT_EQ(ioctl(stream.Fd(), TIOCGEXCL, &exclusive), 0);
    return exclusive != 0;
}

struct WayOut {
    const char* name;
    int signal;
};

void PrintTo(const WayOut& way, std::ostream* out)
{
    *out << way.name;
}

class SpyLeavesTheDevice : public testing::TestWithParam<WayOut> {};

TEST_P(SpyLeavesTheDevice, AsItFoundIt)
{
    SimProcess sim({"--pty", "--interval", "0"});
    const std::string device = sim.First("pty").slave;
    {
        SpyProcess spy({"--device", device});
        EXPECT_EQ(spy.Process().Stop(GetParam().signal), 0) << spy.Stderr();
    }
    EXPECT_FALSE(Exclusive(device));
    // And the next spy takes it again.
    SpyProcess again({"--device", device});
    const LibraryLink link(again.Station());
    EXPECT_EQ(link.Result(), RESULT_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Signals,
    SpyLeavesTheDevice,
    testing::Values(WayOut{"sigterm", SIGTERM}, WayOut{"sigint", SIGINT}, WayOut{"sighup", SIGHUP}),
    [](const testing::TestParamInfo<WayOut>& info) { return info.param.name; });

TEST(SpySerial, LeavesTheDeviceFreeWhenItsPtyCannotBeMade)
{
    SimProcess sim({"--pty", "--interval", "0"});
    const std::string device = sim.First("pty").slave;
    // A link where no link can be made: the spy gives up after taking the device.
    ChildProcess spy(TALVEX_SPY_PATH, {"--device", device, "--link", "/proc/no/such/link"});
    EXPECT_EQ(spy.Wait(kLimit), 1);
    EXPECT_FALSE(Exclusive(device));
}

TEST(SpySerial, TakesAPtyThatAHostSetUpBefore)
{
    SimProcess sim({"--pty", "--interval", "0"});
    {
        // The library sets even parity, which a pty does not keep.
        const LibraryLink host(sim.First("pty"));
        ASSERT_EQ(host.Result(), RESULT_OK);
    }
    SpyProcess spy({"--device", sim.First("pty").slave});
    const LibraryLink link(spy.Station());
    EXPECT_EQ(link.Result(), RESULT_OK);
}

TEST(SpySerial, SaysWhatTheKernelRefused)
{
    SimProcess sim({"--pty", "--interval", "0"});
    const std::string device = sim.First("pty").slave;
    SpyProcess first({"--device", device});
    ChildProcess second(TALVEX_SPY_PATH, {"--device", device});
    EXPECT_EQ(second.Wait(kLimit), 1);
    const std::string said = second.Stderr();
    // Root gets past the exclusive mode and meets the lock; others meet the mode.
    const bool lock =
        said.find(device + " is in use: another open of it holds") != std::string::npos;
    const bool refused =
        said.find("the kernel refused the open: the device is in use or held in exclusive mode") !=
        std::string::npos;
    EXPECT_TRUE(lock || refused) << said;
    EXPECT_EQ(said.find("another program"), std::string::npos) << said;
}

}  // namespace
}  // namespace talvex::tools
