// GetLastErrorDetail after an open call that fails on a real device or a
// real socket: the system's own error number and words, and the device or
// address that would not open.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Talvex.h"
#include "controller.h"
#include "frames.h"
#include "tcp_peer.h"

namespace talvex::test {
namespace {

// The user that a test takes on to meet a device it may not open.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::string Detail()
{
    char text[256];
    GetLastErrorDetail(text, sizeof text);
    return text;
}

int OpenDevice(const std::string& path)
{
    unsigned char address = 0x00;
    int handle = -1;
    return OpenComPortByName(path.c_str(), &address, &handle);
}

int OpenNet(int port, const char* addressText)
{
    unsigned char address = 0x00;
    int handle = -1;
    return OpenNetPort(port, addressText, &address, &handle);
}

TEST(OpenFailureDetail, RefusedPortGivesTheSystemsWords)
{
    const std::uint16_t port = ClosedLoopbackPort();
    EXPECT_EQ(OpenNet(port, "127.0.0.1"), ERR_COMM);
    EXPECT_EQ(Detail(), "cannot connect to 127.0.0.1:" + std::to_string(port) + ": " +
                            strerror(ECONNREFUSED));
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), ECONNREFUSED);
}

TEST(OpenFailureDetail, HostNameIsSaidToBeNoAddress)
{
    EXPECT_EQ(OpenNet(ClosedLoopbackPort(), "localhost"), ERR_COMM);
    const std::string detail = Detail();
    EXPECT_TRUE(detail.starts_with("cannot connect to localhost:")) << detail;
    EXPECT_TRUE(detail.ends_with(": not a dotted IPv4 address, and no name is looked up"))
        << detail;
}

TEST(OpenFailureDetail, MissingDeviceIsNamed)
{
    const std::string path = "/dev/talvex-no-such-device";
    EXPECT_EQ(OpenDevice(path), ERR_COMM);
    EXPECT_EQ(Detail(), "cannot open " + path + ": " + strerror(ENOENT));
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), ENOENT);
}

TEST(OpenFailureDetail, DeviceHeldElsewhereIsBusy)
{
    Controller holder(Medium::kPty);
    ASSERT_EQ(holder.OpenAnswered(), 1);
    EXPECT_EQ(OpenDevice(holder.Pty().DevicePath()), ERR_COMM);
    EXPECT_EQ(Detail(), "cannot open " + holder.Pty().DevicePath() + ": " + strerror(EBUSY) +
                            "; another program has it open");
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), EBUSY);
}

TEST(OpenFailureDetail, DeviceWithoutPermissionSaysWhatUsuallyFixesIt)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "dropping to another user needs root, and this test runs as uid "
                     << geteuid();
    }
    const PtyDevice device;
    ASSERT_EQ(chmod(device.DevicePath().c_str(), 0), 0);
    const std::string expected = "cannot open " + device.DevicePath() + ": " + strerror(EACCES) +
                                 "; on Linux, adding the user to the dialout group usually "
                                 "fixes this";
    // The open runs as nobody in a child; its exit status tells what it saw.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) {
            _exit(2);
        }
        const bool refused = OpenDevice(device.DevicePath()) == ERR_COMM;
        const bool detailed = Detail() == expected && GetLastErrorDetail(nullptr, 0) == EACCES;
        _exit(refused && detailed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the open or its detail was not as expected ("
                                      << expected << "); 2: the child could not become nobody";
}

}  // namespace
}  // namespace talvex::test
