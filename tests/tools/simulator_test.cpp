// The simulator on its own terms: how it treats the byte stream from a host,
// several controllers from one process, and a clean stop.
#include <Talvex.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "child_process.h"
#include "crc16.h"
#include "library_link.h"
#include "scratch_directory.h"
#include "sim_process.h"

namespace talvex::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a whole frame: length, a zero byte, the command, the data and two CRC bytes. The length
// counts every byte, itself and the CRC included, so 'G' without data gives 05 00 47 and the CRC.
// It has to fit one byte, which allows at most 250 data bytes.
Bytes Frame(std::uint8_t command, const Bytes& data = {})
{
    // Sized once, then filled: GCC 12 at -O3 misreads inserting into a
    // three-byte vector as an overflow.
    Bytes frame(data.size() + 5);
    frame[0] = static_cast<std::uint8_t>(frame.size());
    frame[2] = command;
    std::copy(data.begin(), data.end(), frame.begin() + 3);
    // The CRC covers all but its own two bytes, so the length and data must be in place before it
    // is stored.
    protocol::StoreCrc16(frame.data(), static_cast<int>(frame.size()) - 2);
    return frame;
}

const Bytes kIdentityReply{0x08, 0x01, 0x00, 0x01, 0x04, 0x02, 0xC2, 0x3C};

// A host end made by hand: a TCP connection or the pty slave, raw.
class RawHost {
public:
    // A constructor cannot use ASSERT, so a failure is only noted here and the tests ask Connected
    // before they send.
    explicit RawHost(const SimStation& station)
    {
        if (station.medium == "tcp") {
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(station.port);
            inet_pton(AF_INET, station.host.c_str(), &address.sin_addr);
            connected_ =
                connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        } else {
            // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
            fd_ = open(station.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios settings{};
            connected_ = fd_ >= 0 && tcgetattr(fd_, &settings) == 0;
            // Without raw mode the terminal layer would echo bytes, translate line ends and hold
            // input back until a newline, which ruins a binary protocol.
            cfmakeraw(&settings);
            connected_ = connected_ && tcsetattr(fd_, TCSANOW, &settings) == 0;
        }
    }
    RawHost(const RawHost&) = delete;
    RawHost& operator=(const RawHost&) = delete;
    ~RawHost() { close(fd_); }

    bool Connected() const { return connected_; }

    void Send(const Bytes& bytes) const
    {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What arrives within `first`, then until `quiet` passes without a byte.
    Bytes Receive(std::chrono::milliseconds first, std::chrono::milliseconds quiet) const
    {
        Bytes received;
        pollfd fd{fd_, POLLIN, 0};
        std::uint8_t chunk[512];
        // The wait is `first` until a byte has come and `quiet` from then on, counted anew after
        // each read. A reply that is complete after 40 ms with a quiet time of 300 ms thus returns
        // after about 340 ms.
        while (poll(&fd, 1, static_cast<int>((received.empty() ? first : quiet).count())) > 0) {
            const ssize_t count = read(fd_, chunk, sizeof chunk);
            // The end of the stream or an error stops the reading; what came before it is still
            // returned.
            if (count <= 0) {
                break;
            }
            received.insert(received.end(), chunk, chunk + count);
        }
        return received;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// How long a reply that must not come is waited for, and how long the
// line stays quiet after the last byte of a reply.
constexpr std::chrono::milliseconds kQuiet{300};
// How long a reply that must come may take, on a busy machine.
constexpr std::chrono::seconds kPatient{5};

// Waits until the simulator has logged `text`.
bool Logged(const SimProcess& sim, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatient;
    while (sim.Stderr().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ByteStream : public testing::TestWithParam<std::string> {
protected:
    static std::vector<std::string> Args(const std::string& medium)
    {
        return medium == "tcp" ? std::vector<std::string>{"--interval", "0", "--tcp", "127.0.0.1:0"}
                               : std::vector<std::string>{"--interval", "0", "--pty"};
    }

    // The simulator is declared before the host, since the host needs its station to connect, and
    // is destroyed after it.
    SimProcess sim_{Args(GetParam())};
    RawHost host_{sim_.First(GetParam())};

    void SetUp() override { ASSERT_TRUE(host_.Connected()); }
};

TEST_P(ByteStream, BadFramesGetNoReplyButALine)
{
    Bytes badCrc = Frame('G');
    // One flipped bit in the last byte spoils the CRC and leaves the rest of the frame as it was.
    badCrc.back() ^= 0x01;
    const Bytes bad[] = {
        badCrc,
        Frame('x'),
        {0x02, 0xFF, 0x00},  // no byte of it can start a frame
        Frame('F', {1, 2, 3}),
    };
    for (const Bytes& frame : bad) {
        host_.Send(frame);
        // Besides proving that no reply comes, the wait keeps the bad frames apart, so that the
        // bytes of one are not taken together with the next.
        EXPECT_TRUE(host_.Receive(kQuiet, kQuiet).empty());
    }
    host_.Send(Frame('G'));
    EXPECT_EQ(host_.Receive(kPatient, kQuiet), kIdentityReply) << "it still answers good frames";

    // The log is read after the stop, when the simulator has nothing more to write.
    EXPECT_EQ(sim_.Stop(), 0);
    const std::string log = sim_.Stderr();
    EXPECT_NE(log.find("bad CRC"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown command 78"), std::string::npos) << log;
    EXPECT_NE(log.find("no frame starts with length byte 02: 02 FF 00"), std::string::npos) << log;
    EXPECT_NE(log.find("with 3 data bytes, expected 7"), std::string::npos) << log;
}

TEST_P(ByteStream, FramesSplitOrTogetherAreAllAnswered)
{
    const Bytes frame = Frame('G');
    // The five bytes go out as 2, 2 and 1, with a pause between them so that they are likely to
    // arrive in separate reads. The min keeps the last slice inside the frame.
    for (std::size_t start = 0; start < frame.size(); start += 2) {
        host_.Send(Bytes(frame.begin() + static_cast<long>(start),
                         frame.begin() + static_cast<long>(std::min(frame.size(), start + 2))));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(host_.Receive(kPatient, kQuiet), kIdentityReply);

    // Now ten bytes in a single write: both frames must be found in them and answered in turn,
    // with 16 bytes in all.
    Bytes two = frame;
    two.insert(two.end(), frame.begin(), frame.end());
    host_.Send(two);
    Bytes replies = kIdentityReply;
    replies.insert(replies.end(), kIdentityReply.begin(), kIdentityReply.end());
    EXPECT_EQ(host_.Receive(kPatient, kQuiet), replies);
}

TEST_P(ByteStream, AnIncompleteFrameIsGivenUp)
{
    // The length byte promises 11 bytes and only three come. If the simulator kept waiting, it
    // would take the good frame sent next for the missing rest.
    host_.Send({0x0B, 0x00, 0x40});
    EXPECT_TRUE(Logged(sim_, "no reply, incomplete frame: 0B 00 40"));
    host_.Send(Frame('G'));
    EXPECT_EQ(host_.Receive(kPatient, kQuiet), kIdentityReply);
}

INSTANTIATE_TEST_SUITE_P(Media, ByteStream, testing::Values("tcp", "pty"));

TEST(Simulator, FramesThatArriveWithTheEndOfTheStreamAreAnswered)
{
    SimProcess sim({"--interval", "0", "--backlog", "2", "--tcp", "127.0.0.1:0"});
    const SimStation& station = sim.First("tcp");
    Bytes first;
    {
        const RawHost host(station);
        ASSERT_TRUE(host.Connected());
        // The same request is sent before and after the acknowledgement. With two messages in the
        // backlog, an equal second reply would mean that the acknowledgement was lost with the
        // closed connection.
        host.Send(Frame('C'));
        first = host.Receive(kPatient, kQuiet);
        ASSERT_FALSE(first.empty());
        host.Send(Frame('A'));
    }  // closed at once, so the acknowledgement and the end come together
    const RawHost next(station);
    ASSERT_TRUE(next.Connected());
    next.Send(Frame('C'));
    EXPECT_NE(next.Receive(kPatient, kQuiet), first) << "the acknowledged message is gone";
}

TEST(Simulator, PlaysSeveralControllersFromOneProcess)
{
    // Two network addresses, since the library keeps one link per address text.
    SimProcess sim({"--interval", "0", "--tcp", "127.0.0.1:0", "--tcp", "127.0.0.2:0", "--pty"});
    ASSERT_EQ(sim.Stations().size(), 3U);
    LibraryLink first(sim.Stations()[0]);
    LibraryLink second(sim.Stations()[1]);
    LibraryLink third(sim.Stations()[2]);
    ASSERT_EQ(first.Result(), RESULT_OK);
    ASSERT_EQ(second.Result(), RESULT_OK);
    ASSERT_EQ(third.Result(), RESULT_OK);

    unsigned char flags = 0;
    // Sets the first controller to nines, which must then not turn up when the configuration of
    // the other two is read.
    ASSERT_EQ(ConfigureController(first.Address(), 9, 9, 9, 9, 9, 9, 9, &flags, first.Handle()),
              RESULT_OK);
    for (LibraryLink* link : {&second, &third}) {
        unsigned char c[7] = {};
        ASSERT_EQ(GetControllerConfig(link->Address(), &c[0], &c[1], &c[2], &c[3], &c[4], &c[5],
                                      &c[6], &flags, link->Handle()),
                  RESULT_OK);
        EXPECT_NE(c[0], 9) << "each controller keeps its own state";
    }
}

// Either stop signal ends the simulator with status 0, with a host still
// connected, and removes the link it made.
class StopSignal : public testing::TestWithParam<int> {
protected:
    ScratchDirectory directory_;
};

TEST_P(StopSignal, LinkServesTheHostAndGoesAtStop)
{
    const std::filesystem::path link = directory_.Path() / "com3";
    // The link points nowhere, so the simulator has to replace a dangling link and not only one
    // whose target exists.
    std::filesystem::create_symlink("/nonexistent", link);  // left over by an earlier run
    SimProcess sim({"--interval", "0", "--pty", "--link", link.string()});
    const SimStation& station = sim.First("pty");
    EXPECT_EQ(station.link, link.string());
    EXPECT_EQ(std::filesystem::read_symlink(link), station.slave);

    SimStation byLink = station;
    // The library now opens the pty by the path of the link, as a user of the link would.
    byLink.slave = link.string();
    {
        LibraryLink host(byLink);
        EXPECT_EQ(host.Result(), RESULT_OK);
    }
    // The first host has closed the pty by now, and the simulator must keep serving it. This
    // second one stays open over the stop below.
    LibraryLink again(byLink);
    EXPECT_EQ(again.Result(), RESULT_OK) << "the pty serves one host after another";

    EXPECT_EQ(sim.Stop(GetParam()), 0);
    EXPECT_NE(sim.Stderr().find("stopped"), std::string::npos);
    // symlink_status looks at the link itself. A plain exists would follow it and also report
    // false for a link left behind without a target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

INSTANTIATE_TEST_SUITE_P(Signals,
                         StopSignal,
                         testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             // Gives the two runs readable names in place of numbers.
                             return info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

TEST(Simulator, RefusesToReplaceARegularFileWithALink)
{
    const ScratchDirectory directory;
    const std::filesystem::path file = directory.Path() / "com3";
    std::ofstream(file) << "keep me";
    // Started as a plain child process because this run is expected to end by itself, with status
    // 1, before it serves anyone.
    ChildProcess sim(TALVEX_SIM_PATH, {"--pty", "--link", file.string()});
    EXPECT_EQ(sim.Wait(std::chrono::seconds(10)), 1);
    EXPECT_NE(sim.Stderr().find("is not a symbolic link"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

}  // namespace
}  // namespace talvex::tools
