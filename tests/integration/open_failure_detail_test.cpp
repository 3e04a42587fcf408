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

// Whether `text` is whole UTF-8: no character cut short, none left unfinished.
bool WholeUtf8(const std::string& text)
{
    std::size_t expected = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (expected > 0) {
            if ((byte & 0xC0) != 0x80) {
                return false;
            }
            --expected;
        } else if (byte >= 0xF0) {
            expected = 3;
        } else if (byte >= 0xE0) {
            expected = 2;
        } else if (byte >= 0xC0) {
            expected = 1;
        } else if (byte >= 0x80) {
            return false;
        }
    }
    return expected == 0;
}

// Texts that are no address: the sentence names the text as it can, then
// always the reason, and no system error lies behind it.
struct NoAddress {
    const char* name;
    std::string text;
    std::string echoed;  // how the sentence begins
};

class NoAddressDetail : public ::testing::TestWithParam<NoAddress> {};

TEST_P(NoAddressDetail, SaysTheReasonWithOsErrorZero)
{
    const std::uint16_t port = ClosedLoopbackPort();
    EXPECT_EQ(OpenNet(port, GetParam().text.c_str()), ERR_COMM);
    const std::string detail = Detail();
    std::string start = "cannot connect to ";
    start.append(GetParam().echoed);
    EXPECT_TRUE(detail.starts_with(start)) << detail;
    std::string reason = ":";
    reason.append(std::to_string(port));
    reason.append(": not a dotted IPv4 address, and no name is looked up");
    EXPECT_TRUE(detail.ends_with(reason)) << detail;
    EXPECT_EQ(detail.find('\n'), std::string::npos) << "one line";
    EXPECT_TRUE(WholeUtf8(detail)) << detail;
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), 0);
}

// `times` copies of `piece` after `start`, then `end`.
std::string Repeated(const std::string& start,
                     const std::string& piece,
                     int times,
                     const std::string& end = "")
{
    std::string text = start;
    for (int i = 0; i < times; ++i) {
        text.append(piece);
    }
    text.append(end);
    return text;
}

const NoAddress kNoAddresses[] = {
    {"host_name", "localhost", "localhost:"},
    {"newline", "x\ny", "x\\ny:"},
    {"control_byte",
     "a\x01"
     "b",
     "a\\x01b:"},
    {"very_long", Repeated("", "a", 5000), Repeated("", "a", 64, "...:")},
    // Two-byte characters across the cut: it falls between two of them.
    {"long_utf8", Repeated("x", "\xC3\xBC", 100), Repeated("x", "\xC3\xBC", 31, "...:")},
};

INSTANTIATE_TEST_SUITE_P(Texts,
                         NoAddressDetail,
                         ::testing::ValuesIn(kNoAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenFailureDetail, ShortBufferNeverCutsACharacter)
{
    EXPECT_EQ(OpenNet(ClosedLoopbackPort(), Repeated("x", "\xC3\xBC", 20).c_str()), ERR_COMM);
    // "cannot connect to x" is 19 bytes; every two-byte character after it
    // ends at an odd count.
    for (const int size : {20, 21, 22, 23}) {
        char text[32];
        GetLastErrorDetail(text, size);
        const std::string cut = text;
        EXPECT_TRUE(WholeUtf8(cut)) << size;
        EXPECT_GE(cut.size(), static_cast<std::size_t>(size - 2)) << size;
    }
}

// The address text goes through inet_addr as the open's contract says, which
// on Linux reads "127.0.0.1 junk" as 127.0.0.1; as a text it is not
// "127.0.0.1", so the two links stand side by side.
TEST(OpenFailureDetail, AddressFollowedBySpaceAndTextIsTheAddressWithALinkOfItsOwn)
{
    Controller plain(Medium::kTcp);
    ASSERT_EQ(plain.OpenAnswered(), 1);
    TcpPeer junk;
    junk.Run(Script().AnswerProbe());
    unsigned char address = 0x00;
    int handle = -1;
    EXPECT_EQ(OpenNetPort(junk.Port(), "127.0.0.1 junk", &address, &handle), RESULT_OK);
    EXPECT_EQ(handle, 2) << "beside the link to \"127.0.0.1\"";
    EXPECT_EQ(junk.Finish(), "");
    plain.ExpectWorks();
    EXPECT_EQ(CloseNetPort(handle), RESULT_OK);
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
