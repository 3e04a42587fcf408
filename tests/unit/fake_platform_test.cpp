// The fake's own promises that the timing tests rest on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "fake_test.h"
#include "link/serial_link.h"
#include "platform/platform.h"

namespace talvex::test {
namespace {

using platform::kNoSerialHandle;

// Drives the fake platform directly on its virtual clock, so that durations measured with it can
// be relied on. A test scripts an endpoint with bytes and delays, calls the platform functions,
// then compares results and tick with exact values. The serial tests share one opening helper that
// applies the link's own timeouts; the last tests check scripted results and the count of wrong
// releases.
class FakePlatformTest : public FakeTest {
protected:
    // Uses EXPECT and not ASSERT because an ASSERT needs a function that returns void.
    platform::SerialHandle OpenWithLibraryTimeouts()
    {
        fake::ComPort(1);
        const platform::SerialHandle handle = platform::SerialOpenPort(1);
        EXPECT_NE(handle, kNoSerialHandle);
        EXPECT_TRUE(platform::SerialSetTimeouts(handle, link::kSerialTimeouts));
        return handle;
    }

    std::uint8_t buffer_[64] = {};
};

TEST_F(FakePlatformTest, EmptySerialReadTakesItsTotalTimeout)
{
    const auto handle = OpenWithLibraryTimeouts();
    // Starts 256 ms before the 32-bit tick wraps: 310 ms later the tick reads 54, and only the
    // unsigned difference still gives 310.
    fake::SetTick(0xFFFFFF00);
    EXPECT_EQ(platform::SerialRead(handle, buffer_, 60), 0);
    EXPECT_EQ(fake::Now() - 0xFFFFFF00, 310U);
    platform::SerialClose(handle);
}

TEST_F(FakePlatformTest, SerialReadEndsOneIntervalAfterTheLastByte)
{
    const auto handle = OpenWithLibraryTimeouts();
    // Delays add up: the chunks arrive at 50 and 80, and each read ends 10 ms after its last byte,
    // at 60 and 90.
    fake::ComPort(1).Arrive({fake::Data({1, 2, 3}, 50), fake::Data({4, 5}, 30)});
    EXPECT_EQ(platform::SerialRead(handle, buffer_, 60), 3);
    EXPECT_EQ(fake::Now(), 60U);
    EXPECT_EQ(platform::SerialRead(handle, buffer_, 60), 2);
    EXPECT_EQ(fake::Now(), 90U);
    platform::SerialClose(handle);
}

TEST_F(FakePlatformTest, RepliesComeOnlyAfterAWholeFrameAndPurgeDropsOnlyWhatArrived)
{
    const auto handle = OpenWithLibraryTimeouts();
    fake::Endpoint& device = fake::ComPort(1);
    device.Answer({fake::Data({7, 7})});
    device.Arrive({fake::Data({9}), fake::Data({8}, 100)});
    platform::SerialPurge(handle, platform::kPurgeRxClear);
    EXPECT_EQ(device.Waiting(), 0U);

    // A write cut short to 1 of 2 bytes must not release the scripted answer, so the next read
    // gets just the 8 that was due at 100.
    fake::Results("SerialWrite").Next(1);
    EXPECT_EQ(platform::SerialWrite(handle, buffer_, 2), 1);
    EXPECT_EQ(platform::SerialRead(handle, buffer_, 60), 1) << "only the byte still on its way";
    EXPECT_EQ(platform::SerialWrite(handle, buffer_, 2), 2);
    EXPECT_EQ(device.Waiting(), 2U);
    platform::SerialClose(handle);
}

TEST_F(FakePlatformTest, ReceiveWithinTimesOutAfterItsTimeoutOrEndsAtTheArrival)
{
    fake::NetPeer(kPeerAddress, kPeerPort);
    const auto socket = platform::SocketCreate();
    ASSERT_EQ(platform::SocketConnect(socket, kPeerAddress, kPeerPort),
              platform::ConnectStatus::kPending);
    EXPECT_EQ(platform::SocketReceiveWithin(socket, buffer_, 300, 1000), platform::kNothingWithin);
    EXPECT_EQ(fake::Now(), 1000U);

    // The clock stands at 1000, so the byte arrives at 1400, inside the wait; the hang-up follows
    // it and shows as a receive of 0.
    fake::NetPeer(kPeerAddress, kPeerPort).Arrive({fake::Data({1}, 400), fake::HangUp()});
    bool waiting = true;
    EXPECT_TRUE(platform::SocketAwaitSend(socket, 1000, &waiting));
    EXPECT_FALSE(waiting) << "nothing has arrived yet";
    EXPECT_EQ(platform::SocketReceiveWithin(socket, buffer_, 300, 1000), 1);
    EXPECT_EQ(fake::Now(), 1400U);
    EXPECT_TRUE(platform::SocketAwaitSend(socket, 1000, &waiting));
    EXPECT_TRUE(waiting) << "the close waits to be received";
    EXPECT_EQ(platform::SocketReceiveWithin(socket, buffer_, 300, 1000), 0) << "the peer closed";
    EXPECT_TRUE(platform::SocketClose(socket));
}

TEST_F(FakePlatformTest, ResultsFollowTheCallNumbers)
{
    // On names call 2 and Next then takes call 3, so calls 1 and 4 keep their normal result.
    fake::Results("WidenText").On(2, false).Next(false);
    platform::WideText a{};
    platform::WideText d{};
    EXPECT_TRUE(platform::WidenText("a", &a));
    EXPECT_FALSE(platform::WidenText("b", &d));
    EXPECT_FALSE(platform::WidenText("c", &d));
    EXPECT_TRUE(platform::WidenText("d", &d));
    std::free(a.chars);
    std::free(d.chars);
    EXPECT_THROW(fake::Results("NoSuchCall"), std::invalid_argument);
}

TEST_F(FakePlatformTest, CountsDoubleClosesAndUnbalancedCleanups)
{
    const auto handle = OpenWithLibraryTimeouts();
    EXPECT_TRUE(platform::SerialClose(handle));
    EXPECT_FALSE(platform::SerialClose(handle));
    platform::SocketCleanup();
    EXPECT_EQ(fake::BadReleases(), 2);
    // TearDown expects no bad releases, so the two made here on purpose are wiped first.
    fake::Reset();
}

}  // namespace
}  // namespace talvex::test
