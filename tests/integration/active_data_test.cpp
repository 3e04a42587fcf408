// Raw bytes a controller sends on its own: a serial link hands over what is
// waiting now, a network link what is waiting or arrives within a second.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "Talvex.h"
#include "controller.h"
#include "stopwatch.h"

namespace talvex::test {
namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

// A nonzero start value tells a length the library set to 0 from one it left alone: a serial read
// without data gives 0, a network read without data leaves 7.
constexpr int kLengthBefore = 7;

struct ActiveRead {
    int result;
    int length = kLengthBefore;
    std::vector<unsigned char> data = std::vector<unsigned char>(TALVEX_ACTIVE_DATA_NET_SIZE);

    // Needs a length from 0 up to the buffer's size, so tests check the length before they rely on
    // these bytes.
    Bytes Received() const { return {data.begin(), data.begin() + length}; }
};

ActiveRead ReadActive(int handle)
{
    ActiveRead read{};
    read.result = GetActiveData(read.data.data(), &read.length, handle);
    return read;
}

#ifndef _WIN32  // over a pseudo-terminal only (controller.h)
class SerialActiveData : public ::testing::Test {
protected:
    // Sends `bytes` unasked and waits until all of them wait at the host.
    void SendUnasked(const Bytes& bytes)
    {
        controller_.Peer().Run(Script().Send(bytes));
        EXPECT_EQ(controller_.Peer().Finish(), "");
        // The script's end only shows that the peer has written the bytes, so this waits up to 5 s
        // for them to reach the host's queue. A failure here leaves only this helper; the test
        // body goes on.
        ASSERT_TRUE(controller_.Pty().WaitUntilQueued(static_cast<int>(bytes.size()),
                                                      PeerClock::now() + 5s));
    }

    Controller controller_{Medium::kPty};
    int handle_ = controller_.OpenAnswered();
};

TEST_F(SerialActiveData, HandsOverWhatIsWaitingAndEmptiesTheQueue)
{
    // The values wrap: 32 bytes from 0xE0 to 0xFF, then five from 0x00 to 0x04.
    const Bytes sent = Sequence(0xE0, 37);
    SendUnasked(sent);
    const ActiveRead read = ReadActive(handle_);
    EXPECT_EQ(read.result, RESULT_OK);
    EXPECT_EQ(read.length, 37);
    EXPECT_EQ(read.Received(), sent);
    EXPECT_EQ(controller_.Pty().QueuedBytes(), 0);
}

TEST_F(SerialActiveData, TakesTheFirst1000BytesAndDiscardsTheRest)
{
    const Bytes sent = Sequence(0x00, 1020);
    SendUnasked(sent);
    const ActiveRead read = ReadActive(handle_);
    EXPECT_EQ(read.result, RESULT_OK);
    ASSERT_EQ(read.length, TALVEX_ACTIVE_DATA_SERIAL_SIZE);
    EXPECT_EQ(read.Received(), Bytes(sent.begin(), sent.begin() + 1000));
    EXPECT_EQ(controller_.Pty().QueuedBytes(), 0);

    // The first read took 1000 of the 1020 bytes. A second read that finds nothing shows that the
    // other 20 were dropped, not kept for later.
    const ActiveRead after = ReadActive(handle_);
    EXPECT_EQ(after.result, ERR_NO_DATA);
    EXPECT_EQ(after.length, 0);
}

TEST_F(SerialActiveData, WithNothingWaitingReturnsNoDataAtOnce)
{
    const Stopwatch stopwatch;
    const ActiveRead read = ReadActive(handle_);
    EXPECT_LT(stopwatch.Elapsed(), 500ms);
    EXPECT_EQ(read.result, ERR_NO_DATA);
    EXPECT_EQ(read.length, 0);
}
#endif

class NetActiveData : public ::testing::Test {
protected:
    Controller controller_{Medium::kTcp};
    int handle_ = controller_.OpenAnswered();
};

TEST_F(NetActiveData, HandsOverBytesArrivingWithinTheSecond)
{
    const Bytes sent = Sequence(0xF8, 12);
    // The pause lets the read begin before the bytes are sent, so the test covers waiting and not
    // just collecting.
    controller_.Peer().Run(Script().Pause(100ms).Send(sent));
    const ActiveRead read = ReadActive(handle_);
    EXPECT_EQ(read.result, RESULT_OK);
    EXPECT_EQ(read.length, 12);
    EXPECT_EQ(read.Received(), sent);
    EXPECT_EQ(controller_.Peer().Finish(), "");
}

TEST_F(NetActiveData, WithNothingArrivingGivesUpAfterASecond)
{
    const Stopwatch stopwatch;
    const ActiveRead read = ReadActive(handle_);
    const auto elapsed = stopwatch.Elapsed();
    EXPECT_EQ(read.result, ERR_COMM);
    EXPECT_EQ(read.length, kLengthBefore);
    // The lower bound leaves 100 ms of slack under the one-second wait, and the upper one allows
    // for a slow machine.
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 3s);
}

TEST_F(NetActiveData, AfterTheControllerEndedTheConnectionReturnsNoDataAtOnce)
{
    controller_.Peer().Run(Script().Close());
    // Finishing the script first puts the close before the stopwatch starts, so the time measured
    // is the read's alone.
    EXPECT_EQ(controller_.Peer().Finish(), "");
    const Stopwatch stopwatch;
    const ActiveRead read = ReadActive(handle_);
    EXPECT_LT(stopwatch.Elapsed(), 900ms);
    EXPECT_EQ(read.result, ERR_NO_DATA);
    // The result matches an empty serial read, but here the length keeps its old value instead of
    // becoming 0.
    EXPECT_EQ(read.length, kLengthBefore);
}

}  // namespace
}  // namespace talvex::test
