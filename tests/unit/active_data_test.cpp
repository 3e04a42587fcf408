// GetActiveData on both media: what it takes, what it discards, what it
// writes, and that a serial link never waits.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "fake_test.h"
#include "platform/platform.h"

namespace talvex::test {
namespace {

// Differs from every length the tables expect, 0 included, so a length the call left alone cannot
// pass for one it wrote.
constexpr int kLengthUnwritten = 777;

// Byte i holds i modulo 256, so byte 256 is 0 again; a copy that is shifted by one or drops a byte
// no longer matches.
Bytes Counting(std::size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// `arriving` is handed to the peer first and `arrange` runs after it, so a row can queue data and
// still make the platform call that would fetch it fail. `waitedMs` is time on the fake clock.
struct ActiveCase {
    const char* name;
    fake::Script arriving;
    void (*arrange)();
    int result;
    int length;  // written length; kLengthUnwritten when not written
    std::uint32_t waitedMs;
    friend void PrintTo(const ActiveCase& row, std::ostream* out) { *out << row.name; }
};

void Nothing() {}

// Each row expects a written length and no waiting: a failure sets it to 0, and 1020 waiting bytes
// are reported as 1000.
const ActiveCase kSerialCases[] = {
    {"thirty_seven_bytes_waiting", {fake::Data(Counting(37))}, Nothing, RESULT_OK, 37, 0},
    {"more_than_a_thousand_waiting", {fake::Data(Counting(1020))}, Nothing, RESULT_OK, 1000, 0},
    {"nothing_waiting", {}, Nothing, ERR_NO_DATA, 0, 0},
    {"bytes_still_on_their_way", {fake::Data(Counting(5), 50)}, Nothing, ERR_NO_DATA, 0, 0},
    {"queue_cannot_be_asked",
     {fake::Data(Counting(37))},
     [] { fake::Results("SerialBytesWaiting").Next(false); },
     ERR_NO_DATA,
     0,
     0},
    {"read_fails",
     {fake::Data(Counting(37))},
     [] { fake::Results("SerialRead").Next(platform::kReadFailed); },
     ERR_NO_DATA,
     0,
     0},
};

// Unlike the serial rows, a failure here leaves the length untouched. An expired second gives
// ERR_COMM, while a closed peer or a failed receive gives ERR_NO_DATA at once.
const ActiveCase kNetCases[] = {
    {"twelve_bytes_within_the_second",
     {fake::Data(Counting(12), 400)},
     Nothing,
     RESULT_OK,
     12,
     400},
    {"more_than_one_receive_takes", {fake::Data(Counting(5200))}, Nothing, RESULT_OK, 5000, 0},
    {"nothing_within_the_second", {}, Nothing, ERR_COMM, kLengthUnwritten, 1000},
    {"peer_closed", {fake::HangUp()}, Nothing, ERR_NO_DATA, kLengthUnwritten, 0},
    {"receive_fails",
     {fake::Data(Counting(12))},
     [] { fake::Results("SocketReceive").Next(-1); },
     ERR_NO_DATA,
     kLengthUnwritten,
     0},
};

class ActiveDataTest : public FakeTest {
protected:
    // Runs GetActiveData after `row` was arranged on `peer`; checks result,
    // length, the bytes copied and that nothing beyond them was written.
    void Run(const ActiveCase& row, fake::Endpoint& peer, int handle)
    {
        peer.Arrive(row.arriving);
        row.arrange();
        std::memset(data_, kUnwritten, sizeof data_);
        int length = kLengthUnwritten;
        const std::uint32_t start = fake::Now();
        EXPECT_EQ(GetActiveData(data_, &length, handle), row.result);
        EXPECT_EQ(fake::Now() - start, row.waitedMs);
        EXPECT_EQ(length, row.length);
        // An unwritten length counts as 0 copied bytes, so the check for an untouched byte then
        // falls on data_[0].
        const std::size_t copied = row.length == kLengthUnwritten ? 0 : row.length;
        EXPECT_EQ(Bytes(data_, data_ + copied), Counting(copied));
        EXPECT_EQ(data_[copied], kUnwritten);
    }

    // One element longer than the network size, so data_[copied] stays in range after a full
    // receive.
    unsigned char data_[TALVEX_ACTIVE_DATA_NET_SIZE + 1] = {};
};

class SerialActiveDataTest : public ActiveDataTest,
                             public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(SerialActiveDataTest, TakesWhatIsWaitingAndDiscardsTheRest)
{
    const int handle = OpenSerial();
    Run(GetParam(), fake::ComPort(1), handle);
    // The discard has to be the last platform call in the failing rows too, not only after a
    // successful read.
    EXPECT_EQ(fake::LogTexts().back(), "SerialPurge 0x0C");
    EXPECT_EQ(fake::ComPort(1).Waiting(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         SerialActiveDataTest,
                         ::testing::ValuesIn(kSerialCases),
                         [](const auto& info) { return info.param.name; });

class NetActiveDataTest : public ActiveDataTest,
                          public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(NetActiveDataTest, TakesOneReceiveWithinOneSecond)
{
    const int handle = OpenNet();
    Run(GetParam(), fake::NetPeer(kPeerAddress, kPeerPort), handle);
    // Being first in the log, the wait must come before any receive, and OpenNet must have left no
    // entries of its own.
    EXPECT_EQ(fake::LogTexts().front(), "SocketReceiveWithin 1000");
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         NetActiveDataTest,
                         ::testing::ValuesIn(kNetCases),
                         [](const auto& info) { return info.param.name; });

// 5200 bytes minus one receive of 5000 leaves 200 with the peer; nothing is purged as on a serial
// link.
TEST_F(ActiveDataTest, NetworkLeavesWhatOneReceiveDidNotTake)
{
    const int handle = OpenNet();
    fake::NetPeer(kPeerAddress, kPeerPort).Arrive({fake::Data(Counting(5200))});
    int length = 0;
    ASSERT_EQ(GetActiveData(data_, &length, handle), RESULT_OK);
    EXPECT_EQ(CountOf("SocketReceive 5000"), 1);
    EXPECT_EQ(fake::NetPeer(kPeerAddress, kPeerPort).Waiting(), 200U);
}

}  // namespace
}  // namespace talvex::test
