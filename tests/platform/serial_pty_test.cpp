// The POSIX serial code on real pty pairs: the slave is the serial device,
// the master plays the controller. Time bounds are generous: they tell a
// 10 ms interval from a 100 ms VTIME step and a 310 ms budget from none.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "interrupting_timer.h"
#include "platform/platform.h"

namespace talvex::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The settings OpenLink applies. No test asserts the even parity through termios, because a pty
// does not keep the parity bit.
constexpr LineSettings kLine{38400, 8, Parity::kEven, StopBits::kOne};
// In milliseconds: the longest gap between two received bytes, then the read budget per requested
// byte and its fixed part, then the same pair for writing. A 60-byte read may last 10 + 5 * 60 =
// 310 ms, a 5-byte write 20 + 20 * 5 = 120 ms.
constexpr SerialTimeouts kLinkTimeouts{10, 5, 10, 20, 20};

long long MsSince(Clock::time_point start)
{
    // The cast cuts off fractions, so 249.9 ms counts as 249. The steady clock keeps the bounds
    // independent of changes to the system time.
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

std::vector<std::uint8_t> AllByteValues()
{
    // Values 0 to 255 in order, then nine repeats, 265 bytes in all. A byte that is dropped or
    // translated makes the comparison with the original fail.
    std::vector<std::uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    // The bytes a line discipline likes to eat (XON, XOFF, CR, LF, ^C, DEL,
    // NUL, ^Z, ^D), once more in a row.
    bytes.insert(bytes.end(), {0x11, 0x13, 0x0D, 0x0A, 0x03, 0x7F, 0x00, 0x1A, 0x04});
    return bytes;
}

// One pty pair. `keeper` holds the slave open for the whole test, as a
// device node that exists whether or not the library has it open.
class Pty {
public:
    Pty() = default;
    // The destructor closes raw descriptors and library handles, so a copy would close them a
    // second time.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Kept out of the constructor because ASSERT_* returns from the function it stands in, which
    // works in a void function only. A fatal failure here, called from SetUp, makes gtest skip the
    // test body.
    void Start()
    {
        // openpty takes no buffer length, so the room for the slave's path has to be ample
        // beforehand.
        std::vector<char> name(256);
        ASSERT_EQ(openpty(&master, &keeper, name.data(), nullptr, nullptr), 0);
        path = name.data();
        // On Linux, termios calls on a master act on the slave's line settings. The pair therefore
        // starts raw, without echo sending the controller's bytes back to it.
        termios raw{};
        ASSERT_EQ(tcgetattr(master, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(master, TCSANOW, &raw), 0);
    }

    ~Pty()
    {
        // Handles still listed are closed through the library while the master is open, then the
        // pair itself goes. The keeper comes last, so the slave node outlives the library's use of
        // it.
        for (const SerialHandle handle : opened) {
            SerialClose(handle);
        }
        CloseMaster();
        if (keeper >= 0) {
            close(keeper);
        }
    }

    void CloseMaster()
    {
        if (master >= 0) {
            close(master);
            // The -1 lets a test hang up the line in mid-run without the destructor closing the
            // same number again.
            master = -1;
        }
    }

    // Opens the slave as the link does: line settings, then time-outs.
    SerialHandle OpenLink(const SerialTimeouts& timeouts = kLinkTimeouts)
    {
        const SerialHandle handle = SerialOpenDevice(path.c_str());
        // ASSERT_* cannot be used in a function that returns a value. The failure is recorded
        // here, and callers stop by checking for kNoSerialHandle.
        if (handle == kNoSerialHandle) {
            ADD_FAILURE() << "cannot open " << path;
            return handle;
        }
        // Listed before the settings are applied. The EXPECTs below do not return, and whatever
        // they report, the destructor will close the handle.
        opened.push_back(handle);
        EXPECT_TRUE(SerialSetLine(handle, kLine));
        EXPECT_TRUE(SerialSetTimeouts(handle, timeouts));
        return handle;
    }

    void Close(SerialHandle handle)
    {
        // Taken off the list first, so that the destructor does not close it again even when this
        // close reports failure.
        std::erase(opened, handle);
        EXPECT_TRUE(SerialClose(handle));
    }

    void MasterWrite(const std::vector<std::uint8_t>& bytes) const
    {
        // A short write counts as a failure, so the blocks must fit into the pty's buffer in one
        // go. The ASSERT ends this helper only; the calling test runs on.
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the controller side receives within `limitMs`, up to `count` bytes.
    std::vector<std::uint8_t> MasterRead(std::size_t count, int limitMs = 2000) const
    {
        std::vector<std::uint8_t> bytes(count);
        std::size_t got = 0;
        const auto start = Clock::now();
        while (got < count && MsSince(start) < limitMs) {
            pollfd entry{master, POLLIN, 0};
            // Waiting in slices of 50 ms lets the loop look at the overall limit again. It can be
            // overrun by about one slice.
            if (poll(&entry, 1, 50) == 1) {
                const ssize_t n = read(master, bytes.data() + got, count - got);
                if (n <= 0) {
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
        }
        // Cut to what arrived, so a short reply shows up as a plain mismatch instead of being
        // padded with zeros.
        bytes.resize(got);
        return bytes;
    }

    // Reads through the library until `count` bytes arrived or `limitMs` passed.
    static std::vector<std::uint8_t> ReadAll(SerialHandle handle,
                                             std::size_t count,
                                             int limitMs = 3000)
    {
        std::vector<std::uint8_t> bytes(count);
        std::size_t got = 0;
        const auto start = Clock::now();
        while (got < count && MsSince(start) < limitMs) {
            // One library read may end early at a gap between bytes, so the pieces are collected.
            // A result of 0 is only a time-out and the loop goes on; a negative one ends it. The
            // limit is checked between reads, so the last read can overrun it by its own budget.
            const int n = SerialRead(handle, bytes.data() + got, static_cast<int>(count - got));
            if (n < 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

    // Waits until the slave's input queue holds `count` bytes (the pty moves
    // them over asynchronously).
    static bool WaitForWaiting(SerialHandle handle, std::uint32_t count)
    {
        const auto start = Clock::now();
        std::uint32_t waiting = 0;
        while (MsSince(start) < 2000) {
            // The count has to match exactly. If more bytes than `count` are queued and nobody
            // reads them, this runs to the 2 s limit and returns false.
            if (SerialBytesWaiting(handle, &waiting) && waiting == count) {
                return true;
            }
            std::this_thread::sleep_for(milliseconds(1));
        }
        return false;
    }

    termios LineOf() const
    {
        termios line{};
        // Line settings belong to the terminal and not to one descriptor, so the keeper sees what
        // the library has set on its own handle.
        EXPECT_EQ(tcgetattr(keeper, &line), 0);
        return line;
    }

    int master = -1;
    int keeper = -1;
    std::string path;
    // Handles the destructor still has to close. A test that opens or closes through the library
    // directly must keep this list in step.
    std::vector<SerialHandle> opened;
};

// Protected inheritance lets the test bodies use the pair's members as their own. A test that
// needs a second device creates another Pty beside it.
class PtyTest : public ::testing::Test, protected Pty {
protected:
    void SetUp() override { Start(); }
};

// ---- Opening ------------------------------------------------------------------

TEST(SerialOpen, PortNumberNamesItsDevice)
{
    char name[16];
    // Port numbers count from 1 and the ttyS devices from 0, so port 3 becomes ttyS2.
    SerialPortName(3, name, sizeof name);
    EXPECT_STREQ(name, "/dev/ttyS2");
}

TEST(SerialOpen, RefusesPortNumbersOutsideOneTo255)
{
    // The values just outside both ends of the range. A port inside it is not tried, as the result
    // would depend on the machine's hardware.
    EXPECT_EQ(SerialOpenPort(0), kNoSerialHandle);
    EXPECT_EQ(SerialOpenPort(-1), kNoSerialHandle);
    EXPECT_EQ(SerialOpenPort(256), kNoSerialHandle);
}

TEST(SerialOpen, RefusesMissingEmptyAndNonTtyNames)
{
    EXPECT_EQ(SerialOpenDevice(nullptr), kNoSerialHandle);
    EXPECT_EQ(SerialOpenDevice(""), kNoSerialHandle);
    EXPECT_EQ(SerialOpenDevice("/nonexistent/ttyS0"), kNoSerialHandle);
    // Read directly after the failed open, before the next one replaces it. A missing path and a
    // path that is no terminal must stay distinguishable.
    EXPECT_EQ(LastOsError(), ENOENT);
    EXPECT_EQ(SerialOpenDevice("/dev/null"), kNoSerialHandle);  // no tty: TIOCEXCL fails
    EXPECT_EQ(LastOsError(), ENOTTY);
}

TEST_F(PtyTest, SecondOpenOfTheSameDeviceFailsAlsoForRoot)
{
    const SerialHandle first = SerialOpenDevice(path.c_str());
    ASSERT_NE(first, kNoSerialHandle);
    opened.push_back(first);
    // For root TIOCEXCL lets the open through; the flock refuses it.
    EXPECT_EQ(SerialOpenDevice(path.c_str()), kNoSerialHandle);
    // The exclusive flag sits on the terminal, so the keeper can query it although it was opened
    // earlier. Starting from 0, a non-zero value can only come from the ioctl.
    int exclusive = 0;
    ASSERT_EQ(ioctl(keeper, TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0);
}

TEST_F(PtyTest, DeviceHeldElsewhereIsBusyAndASuccessfulOpenLeavesTheError)
{
    const SerialHandle first = SerialOpenDevice(path.c_str());
    ASSERT_NE(first, kNoSerialHandle);
    EXPECT_EQ(SerialOpenDevice(path.c_str()), kNoSerialHandle);
    EXPECT_EQ(LastOsError(), EBUSY) << "for root, whom only the flock refuses, too";
    Close(first);
    const SerialHandle again = SerialOpenDevice(path.c_str());
    ASSERT_NE(again, kNoSerialHandle);
    opened.push_back(again);
    // The last open succeeded, yet the error of the refused one is still there. LastOsError
    // therefore says something only after a call that reported failure.
    EXPECT_EQ(LastOsError(), EBUSY);
}

TEST_F(PtyTest, ProgramOutsideThatSetExclusiveModeKeepsTheDevice)
{
    // The keeper plays the other program. No flock is held here, so the flag alone must lead to
    // the refusal, also for root, whom the kernel lets through.
    ASSERT_EQ(ioctl(keeper, TIOCEXCL), 0);
    EXPECT_EQ(SerialOpenDevice(path.c_str()), kNoSerialHandle);
    ASSERT_EQ(ioctl(keeper, TIOCNXCL), 0);
    const SerialHandle handle = SerialOpenDevice(path.c_str());
    EXPECT_NE(handle, kNoSerialHandle);
    opened.push_back(handle);
}

TEST_F(PtyTest, ProgramOutsideThatHoldsTheFlockKeepsTheDevice)
{
    // A flock belongs to the open file description, so the keeper's lock conflicts with the
    // library's own open even within one process. LOCK_NB turns an unexpected holder into a
    // failure instead of a hang.
    ASSERT_EQ(flock(keeper, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(SerialOpenDevice(path.c_str()), kNoSerialHandle);
    ASSERT_EQ(flock(keeper, LOCK_UN), 0);
    const SerialHandle handle = SerialOpenDevice(path.c_str());
    EXPECT_NE(handle, kNoSerialHandle);
    opened.push_back(handle);
}

TEST_F(PtyTest, CloseReleasesTheDeviceForTheNextOpen)
{
    Close(OpenLink());
    // The keeper still has the slave open, so the kernel does not drop the flag through a last
    // close; the library has to clear it. Starting from 1 shows that the 0 was really read.
    int exclusive = 1;
    ASSERT_EQ(ioctl(keeper, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    const SerialHandle again = OpenLink();
    ASSERT_NE(again, kNoSerialHandle);
    MasterWrite({0x05, 0x00, 0x47});
    EXPECT_EQ(ReadAll(again, 3), (std::vector<std::uint8_t>{0x05, 0x00, 0x47}));
}

// ---- Line settings ------------------------------------------------------------

TEST_F(PtyTest, SetLineGivesRawEightBitLineAt38400)
{
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    const termios line = LineOf();
    // Any of these would change or hold back binary data: ICANON waits for a line end, ISIG turns
    // 0x03 into a signal, and ECHO sends input back to the controller.
    EXPECT_EQ(line.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0U);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | ISTRIP | INLCR | ICRNL | IGNCR), 0U);
    EXPECT_EQ(line.c_oflag & OPOST, 0U);
    // CSIZE is a field of several bits, so the masked value is compared as a whole; testing for a
    // single set bit would not tell the sizes apart.
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(line.c_cflag & CSTOPB, 0U);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B38400));
    EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B38400));
}

TEST_F(PtyTest, SetLineKeepsHardwareFlowControlAndParityCheckingAsTheyWere)
{
    // Both bits are set from outside before the library opens the device. SetLine has to start
    // from the present settings and leave these two alone.
    termios line = LineOf();
    line.c_cflag |= CRTSCTS;
    line.c_iflag |= INPCK;
    ASSERT_EQ(tcsetattr(keeper, TCSANOW, &line), 0);
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    EXPECT_NE(LineOf().c_cflag & CRTSCTS, 0U);
    EXPECT_NE(LineOf().c_iflag & INPCK, 0U);

    // Now the opposite: bits cleared from outside must stay clear, so SetLine may neither force
    // them on nor bring back what it found at the first open.
    line = LineOf();
    line.c_cflag &= ~CRTSCTS;
    line.c_iflag &= ~INPCK;
    tcsetattr(keeper, TCSANOW, &line);  // glibc may say EINVAL on a pty: the parity bit
    ASSERT_TRUE(SerialSetLine(handle, kLine));
    EXPECT_EQ(LineOf().c_cflag & CRTSCTS, 0U);
    EXPECT_EQ(LineOf().c_iflag & INPCK, 0U);
}

TEST_F(PtyTest, SecondSetLineOnTheSamePtySucceeds)
{
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    // The first SetLine may change other settings as well. A repeat asks only for the parity bit
    // the pty will not keep, which glibc can answer with EINVAL; SetLine must still report
    // success.
    EXPECT_TRUE(SerialSetLine(handle, kLine));
    EXPECT_TRUE(SerialSetLine(handle, kLine));
}

TEST_F(PtyTest, PtyOpenedASecondTimeAfterCloseWorks)
{
    Close(OpenLink());
    const SerialHandle handle = OpenLink();  // expects SetLine and SetTimeouts to succeed
    ASSERT_NE(handle, kNoSerialHandle);
    EXPECT_TRUE(SerialSetLine(handle, kLine));
    const std::vector<std::uint8_t> frame{0x05, 0x00, 0x47, 0xAA, 0x55};
    EXPECT_EQ(SerialWrite(handle, frame.data(), 5), 5);
    EXPECT_EQ(MasterRead(5), frame);
}

TEST_F(PtyTest, SetLineRefusesWhatNoTermiosCanExpress)
{
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    // Each call has one value wrong: a speed without a B constant, nine data bits where CS8 is the
    // largest size, and one and a half stop bits where CSTOPB offers one or two.
    EXPECT_FALSE(SerialSetLine(handle, {12345, 8, Parity::kEven, StopBits::kOne}));
    EXPECT_FALSE(SerialSetLine(handle, {38400, 9, Parity::kEven, StopBits::kOne}));
    EXPECT_FALSE(SerialSetLine(handle, {38400, 8, Parity::kEven, StopBits::kOnePointFive}));
    EXPECT_FALSE(SerialSetLine(kNoSerialHandle, kLine));
}

// ---- Reading and writing --------------------------------------------------------

TEST_F(PtyTest, EveryByteValueSurvivesBothWays)
{
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    const std::vector<std::uint8_t> bytes = AllByteValues();

    MasterWrite(bytes);
    EXPECT_EQ(ReadAll(handle, bytes.size()), bytes);

    EXPECT_EQ(SerialWrite(handle, bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    EXPECT_EQ(MasterRead(bytes.size()), bytes);
}

TEST_F(PtyTest, ReadReturnsAboutTenMsAfterTheLastByte)
{
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    MasterWrite({8, 0, 0x47, 1, 2, 3, 0xAB, 0xCD});
    std::vector<std::uint8_t> chunk(60);
    const auto start = Clock::now();
    // Only 8 of 60 requested bytes arrive, so the 10 ms gap ends the read long before the 310 ms
    // budget. The 60 ms bound leaves slack for scheduling but still lies below one VTIME step.
    const int got = SerialRead(handle, chunk.data(), 60);
    const long long elapsed = MsSince(start);
    EXPECT_EQ(got, 8);
    EXPECT_LT(elapsed, 60) << "a VTIME-style read would take 100 ms";
}

TEST_F(PtyTest, EmptyReadEndsAtItsTotalBudget)
{
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    std::vector<std::uint8_t> chunk(60);
    const auto start = Clock::now();
    // The gap limit must not start before a first byte has arrived; otherwise this read would end
    // after 10 ms instead of using its budget.
    EXPECT_EQ(SerialRead(handle, chunk.data(), 60), 0);
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 250);  // 10 + 5 * 60 = 310 ms
    EXPECT_LT(elapsed, 1000);
}

TEST_F(PtyTest, IntervalRestartsAfterEveryByte)
{
    // Ten bytes 40 ms apart span 360 ms, longer than the 200 ms interval;
    // no gap reaches it, so one read takes them all.
    const SerialHandle handle = OpenLink({200, 0, 5000, 20, 20});
    ASSERT_NE(handle, kNoSerialHandle);
    // The read blocks this thread, so the bytes have to come from a second one.
    std::thread controller([this] {
        for (std::uint8_t i = 0; i < 10; ++i) {
            MasterWrite({i});
            std::this_thread::sleep_for(milliseconds(40));
        }
    });
    std::vector<std::uint8_t> chunk(60);
    // The last byte comes at about 360 ms and the gap runs out 200 ms later. The read ends at
    // about 560 ms, far from its 5000 ms budget.
    const int got = SerialRead(handle, chunk.data(), 60);
    // Joined before the result is checked. Destroying a thread that is still joinable would
    // terminate the process.
    controller.join();
    EXPECT_EQ(got, 10);
}

TEST_F(PtyTest, TotalBudgetRunsFromTheStartWhateverArrives)
{
    // The budget is 150 ms whatever the size requested, and the 40 ms gaps never reach the 200 ms
    // interval, so only the budget can end this read.
    const SerialHandle handle = OpenLink({200, 0, 150, 20, 20});
    ASSERT_NE(handle, kNoSerialHandle);
    MasterWrite({0});
    std::thread controller([this] {
        for (std::uint8_t i = 1; i < 10; ++i) {
            std::this_thread::sleep_for(milliseconds(40));
            MasterWrite({i});
        }
    });
    std::vector<std::uint8_t> chunk(60);
    const auto start = Clock::now();
    const int got = SerialRead(handle, chunk.data(), 60);
    const long long elapsed = MsSince(start);
    controller.join();
    // Bytes come at about 0, 40, 80 and 120 ms, so roughly four are taken by 150 ms. A budget
    // restarted by each byte would collect all ten and exceed the 340 ms bound.
    EXPECT_GE(got, 1);
    EXPECT_LT(got, 10);
    EXPECT_GE(elapsed, 120);
    EXPECT_LT(elapsed, 340);
}

TEST_F(PtyTest, SignalsDoNotEndAReadEarly)
{
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    std::vector<std::uint8_t> chunk(60);
    const test::InterruptingTimer timer(20);
    const auto start = Clock::now();
    EXPECT_EQ(SerialRead(handle, chunk.data(), 60), 0);
    const long long elapsed = MsSince(start);
    // Shows that signals really arrived during the read. An interrupted wait must go on with the
    // time left: ending early breaks the lower bound, starting over at each signal the upper one.
    EXPECT_GE(test::InterruptingTimer::Count(), 3);
    EXPECT_GE(elapsed, 250);
    EXPECT_LT(elapsed, 1000);
}

TEST_F(PtyTest, TimeoutsAreKeptPerDevice)
{
    Pty other;
    other.Start();
    const SerialHandle quick = OpenLink({0, 0, 100, 20, 20});
    // Set after the quick device. If both shared one set of time-outs, the quick read would take
    // 400 ms and break its 300 ms bound.
    const SerialHandle slow = other.OpenLink({0, 0, 400, 20, 20});
    ASSERT_NE(quick, kNoSerialHandle);
    ASSERT_NE(slow, kNoSerialHandle);
    std::uint8_t byte = 0;

    auto start = Clock::now();
    EXPECT_EQ(SerialRead(quick, &byte, 1), 0);
    const long long quickMs = MsSince(start);
    start = Clock::now();
    EXPECT_EQ(SerialRead(slow, &byte, 1), 0);
    const long long slowMs = MsSince(start);

    EXPECT_GE(quickMs, 80);
    EXPECT_LT(quickMs, 300);
    EXPECT_GE(slowMs, 350);
    EXPECT_LT(slowMs, 1500);
}

TEST_F(PtyTest, HungUpPtyGivesDeviceGoneAtOnce)
{
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    // Closing the master hangs up the line. The keeper holds only the slave side and cannot
    // prevent that.
    CloseMaster();
    std::vector<std::uint8_t> chunk(60);
    const auto start = Clock::now();
    EXPECT_EQ(SerialRead(handle, chunk.data(), 60), kDeviceGone);
    // Asked twice because the state must last. A write on the dead line reports 0 bytes, not
    // kDeviceGone.
    EXPECT_EQ(SerialRead(handle, chunk.data(), 60), kDeviceGone);
    EXPECT_EQ(SerialWrite(handle, chunk.data(), 5), 0);
    // Covers all three calls. Even one read that waited out its 310 ms would break it.
    EXPECT_LT(MsSince(start), 100);
}

TEST_F(PtyTest, BytesWaitingCountsWhatArrived)
{
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    // Starts at a value that cannot be right, so the 0 below must have been written by the call.
    std::uint32_t waiting = 99;
    ASSERT_TRUE(SerialBytesWaiting(handle, &waiting));
    EXPECT_EQ(waiting, 0U);
    MasterWrite(std::vector<std::uint8_t>(37, 0x5A));
    EXPECT_TRUE(WaitForWaiting(handle, 37));
    std::vector<std::uint8_t> chunk(37);
    EXPECT_EQ(SerialRead(handle, chunk.data(), 37), 37);
    EXPECT_TRUE(SerialBytesWaiting(handle, &waiting));
    EXPECT_EQ(waiting, 0U);
}

TEST_F(PtyTest, PurgeDropsWaitingInput)
{
    const SerialHandle handle = OpenLink();
    ASSERT_NE(handle, kNoSerialHandle);
    MasterWrite(std::vector<std::uint8_t>(20, 0x33));
    // Without this wait the purge could run before the bytes reach the slave's queue, and they
    // would turn up afterwards.
    ASSERT_TRUE(WaitForWaiting(handle, 20));
    SerialPurge(handle, kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear);
    std::uint32_t waiting = 99;
    EXPECT_TRUE(SerialBytesWaiting(handle, &waiting));
    EXPECT_EQ(waiting, 0U);
    std::vector<std::uint8_t> chunk(60);
    EXPECT_EQ(SerialRead(handle, chunk.data(), 60), 0);

    // Input only, as GetActiveData's purge does with the output flag beside it.
    MasterWrite(std::vector<std::uint8_t>(5, 0x44));
    ASSERT_TRUE(WaitForWaiting(handle, 5));
    SerialPurge(handle, kPurgeRxClear);
    EXPECT_TRUE(SerialBytesWaiting(handle, &waiting));
    EXPECT_EQ(waiting, 0U);
}

// A frame that gets no answer, such as an acknowledgement, is followed at
// once by the next command's purge or by the close; neither may drop it.
TEST_F(PtyTest, WrittenFrameSurvivesTheNextPurgeAndTheClose)
{
    const std::vector<std::uint8_t> frame = {0x05, 0x00, 0x41, 0x03, 0x53};
    // Repeated because losing a frame would depend on timing, and a single round could pass by
    // luck.
    for (int round = 0; round < 20; ++round) {
        const SerialHandle handle = OpenLink();
        ASSERT_NE(handle, kNoSerialHandle);
        ASSERT_EQ(SerialWrite(handle, frame.data(), 5), 5);
        // The flags name the output too, yet the frame written just before must still reach the
        // master.
        SerialPurge(handle, kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear);
        ASSERT_EQ(SerialWrite(handle, frame.data(), 5), 5);
        Close(handle);
        std::vector<std::uint8_t> both = frame;
        both.insert(both.end(), frame.begin(), frame.end());
        // Read after the close. The keeper holds the slave open, so the ten bytes stay readable
        // from the master.
        ASSERT_EQ(MasterRead(10), both) << "round " << round;
    }
}

// Fills the pty until the library's writes no longer get through: nobody
// reads the master.
void FillOutput(SerialHandle handle)
{
    const std::vector<std::uint8_t> block(4096, 0x77);
    int refused = 0;
    // Three refusals in a row count as full; any accepted byte starts the count again. The cap of
    // 1000 blocks, about 4 MB, keeps the loop finite.
    for (int i = 0; i < 1000 && refused < 3; ++i) {
        refused = SerialWrite(handle, block.data(), static_cast<int>(block.size())) == 0
                      ? refused + 1
                      : 0;
    }
    ASSERT_EQ(refused, 3) << "the pty never filled";
}

TEST_F(PtyTest, WriteGivesUpAtItsBudgetWhenTheLineIsStuck)
{
    // Nothing per byte, so a refused block costs 20 ms. With kLinkTimeouts a block of 4096 bytes
    // would have 20 + 20 * 4096 = 81940 ms.
    const SerialHandle handle = OpenLink({10, 5, 10, 0, 20});
    ASSERT_NE(handle, kNoSerialHandle);
    FillOutput(handle);
    ASSERT_TRUE(SerialSetTimeouts(handle, kLinkTimeouts));
    const std::uint8_t frame[5] = {5, 0, 0x47, 0, 0};
    const auto start = Clock::now();
    EXPECT_EQ(SerialWrite(handle, frame, 5), 0);
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 100);  // 20 + 20 * 5 = 120 ms
    EXPECT_LT(elapsed, 1000);
}

TEST_F(PtyTest, CloseIsPromptWithOutputStuck)
{
    const SerialHandle handle = OpenLink({10, 5, 10, 0, 20});
    ASSERT_NE(handle, kNoSerialHandle);
    FillOutput(handle);
    // Output is suspended through the keeper on top of the full buffer, so a close that waited for
    // it to drain would not return.
    ASSERT_EQ(tcflow(keeper, TCOOFF), 0);
    // SerialClose is called directly to time it, so the handle has to leave the list by hand.
    std::erase(opened, handle);
    const auto start = Clock::now();
    EXPECT_TRUE(SerialClose(handle));
    EXPECT_LT(MsSince(start), 500);
}

TEST(SerialInvalidHandle, EveryCallFailsWithoutADevice)
{
    std::uint8_t byte = 0;
    std::uint32_t waiting = 0;
    EXPECT_EQ(SerialRead(kNoSerialHandle, &byte, 1), kDeviceGone);
    EXPECT_EQ(SerialWrite(kNoSerialHandle, &byte, 1), 0);
    EXPECT_FALSE(SerialSetTimeouts(kNoSerialHandle, kLinkTimeouts));
    EXPECT_FALSE(SerialBytesWaiting(kNoSerialHandle, &waiting));
    EXPECT_FALSE(SerialClose(kNoSerialHandle));
    // These three return nothing to check. The test is that they come back without a device.
    SerialPurge(kNoSerialHandle, kPurgeRxClear);
    SerialSetEventMask(kNoSerialHandle, kEventRxChar);
    SerialSetQueues(kNoSerialHandle, 1024, 1024);
}

}  // namespace
}  // namespace talvex::platform
