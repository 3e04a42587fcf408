// Sending a frame: the serial purge and single write, the network discard of
// what waits, its wait and two attempts, and what the exchange does when the
// send fails.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "fake_test.h"

namespace talvex::test {
namespace {

using Texts = std::vector<std::string>;

using SendFrameTest = FakeTest;

TEST_F(SendFrameTest, SerialPurgesEverythingBeforeItsOneWrite)
{
    const int handle = OpenSerial();
    fake::Endpoint& device = fake::ComPort(1);
    // These three bytes are waiting before the command goes out. Left in place, they would be read
    // ahead of the real reply and spoil it.
    device.Arrive({fake::Data(Hex("EE EE EE"))});
    device.Answer({fake::Data(Reply(0x01, 0x00))});
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), RESULT_OK)
        << "the stale bytes were purged before the reply came";
    EXPECT_EQ(fake::LogTexts(),
              (Texts{"SerialPurge 0x0F", "SerialWrite 5 bytes", "SerialRead 60"}));
    // The frame is length 05, address 00, command 44, then the CRC with its low byte first. The
    // length counts the whole frame, itself included.
    EXPECT_EQ(fake::Frames(), std::vector<Bytes>{Hex("05 00 44 AE 04")});
}

TEST_F(SendFrameTest, NetworkDiscardsWhatWaitsBeforeItSends)
{
    const int handle = OpenNet();
    fake::Endpoint& peer = fake::NetPeer(kPeerAddress, kPeerPort);
    // Two chunks wait: a complete reply from address 0x09 and two loose bytes. The first would
    // pass as a valid answer, so only the differing address and status show whether it was
    // discarded.
    peer.Arrive({fake::Data(Reply(0x09, 0x10)), fake::Data(Hex("EE EE"))});
    peer.Answer({fake::Data(Reply(0x01, 0x00))});
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), RESULT_OK);
    EXPECT_EQ(address, 0x01) << "the command's own reply, not the one that waited";
    EXPECT_EQ(flags, 0x00);
    // One discarding read is made per waiting chunk, and the send follows directly after the
    // second. The order matters, because discarding after the send could throw away the command's
    // own reply.
    EXPECT_EQ(fake::LogTexts(), (Texts{"SocketAwaitSend 1000", "SocketReceiveWaiting 5000",
                                       "SocketReceiveWaiting 5000", "SocketSend 5 bytes",
                                       "SocketReceiveWithin 1000", "SocketReceive 300"}));
}

TEST_F(SendFrameTest, NetworkWaitsOnceAndReadsNothingWhenNothingWaits)
{
    const int handle = OpenNet();
    unsigned char address = 0x00;
    EXPECT_EQ(Acknowledge(&address, handle), RESULT_OK);
    // With nothing waiting, the same single wait leads straight to the send, without a discarding
    // read. No receive follows because Acknowledge expects no reply.
    EXPECT_EQ(fake::LogTexts(), (Texts{"SocketAwaitSend 1000", "SocketSend 5 bytes"}));
}

TEST_F(SendFrameTest, NetworkDiscardsAtMostSixteenReadsOfAPeerThatNeverPauses)
{
    const int handle = OpenNet();
    // No data is put on the peer; the wait and the reads are scripted instead. Twenty full reads
    // are queued, more than the sixteen allowed, so the count below comes from the limit and not
    // from the script running out.
    fake::Results("SocketAwaitSend").Next(2);
    for (int read = 0; read < 20; ++read) {
        fake::Results("SocketReceiveWaiting").Next(5000);
    }
    unsigned char address = 0x00;
    EXPECT_EQ(Acknowledge(&address, handle), RESULT_OK);
    EXPECT_EQ(CountOf("SocketReceiveWaiting 5000"), 16);
    EXPECT_EQ(CountOf("SocketSend 5 bytes"), 1);
}

TEST_F(SendFrameTest, NetworkSendsOnAfterThePeerClosedAndTheReceiveReportsIt)
{
    const int handle = OpenNet();
    // The hang-up is met by the first discarding read, which does not end the call. The frame is
    // still sent, and ERR_COMM comes from the receive step after it.
    fake::NetPeer(kPeerAddress, kPeerPort).Arrive({fake::HangUp()});
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), ERR_COMM);
    EXPECT_EQ(flags, kUnwritten);
    EXPECT_EQ(fake::LogTexts(),
              (Texts{"SocketAwaitSend 1000", "SocketReceiveWaiting 5000", "SocketSend 5 bytes",
                     "SocketReceiveWithin 1000", "SocketReceive 300"}));
}

// A reply that comes after its call gave up is discarded by the next call,
// which gets its own.
TEST_F(SendFrameTest, LateReplyIsNotTakenForTheNextCommandsReply)
{
    const int handle = OpenNet();
    fake::Endpoint& peer = fake::NetPeer(kPeerAddress, kPeerPort);
    // The reply is due after 2500 ms, later than the first call is willing to wait.
    peer.Answer({fake::Data(Reply(0x09, 0x10), 2500)});
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), ERR_COMM);
    // Moving the fake clock on makes the late reply arrive between the two calls, so the second
    // call finds it waiting and discards it. Address 0x09 would give away the old reply, 0x01 is
    // the new one.
    fake::Advance(1000);
    peer.Answer({fake::Data(Reply(0x01, 0x00))});
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), RESULT_OK);
    EXPECT_EQ(address, 0x01);
    EXPECT_EQ(flags, 0x00);
}

// One row per way a serial write can fall short. The written field is what SerialWrite reports for
// a five-byte frame, so 0 and 3 both count as failures. PrintTo makes a failing test show the
// row's name instead of its raw bytes.
struct WriteFailure {
    const char* name;
    int written;
    friend void PrintTo(const WriteFailure& row, std::ostream* out) { *out << row.name; }
};

const WriteFailure kWriteFailures[] = {{"nothing_written", 0}, {"short_write", 3}};

class SerialWriteFailureTest : public FakeTest,
                               public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(SerialWriteFailureTest, ExchangeStillWaitsForTheReplyAndWritesNothing)
{
    const int handle = OpenSerial();
    fake::ComPort(1).Answer({fake::Data(Reply(0x01, 0x00))});
    // Only one result is scripted, so a second write would go through; the count of one below
    // therefore shows that the frame is not repeated.
    fake::Results("SerialWrite").Next(GetParam().written);
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), ERR_COMM);
    // The address and flags keep the values they had before the call, so a caller can't mistake
    // leftovers for an answer.
    EXPECT_EQ(address, 0x00);
    EXPECT_EQ(flags, kUnwritten);
    EXPECT_EQ(CountOf("SerialWrite 5 bytes"), 1) << "one write, never repeated";
    EXPECT_GT(CountOf("SerialRead 60"), 0) << "the receive step decides";
}

TEST_P(SerialWriteFailureTest, AcknowledgeReportsTheFailedWrite)
{
    const int handle = OpenSerial();
    fake::Results("SerialWrite").Next(GetParam().written);
    unsigned char address = 0x00;
    // Acknowledge has no receive step that could notice the loss, so the result of the write
    // itself has to reach the caller.
    EXPECT_EQ(Acknowledge(&address, handle), ERR_COMM);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Writes,
                         SerialWriteFailureTest,
                         ::testing::ValuesIn(kWriteFailures),
                         [](const auto& info) { return info.param.name; });

TEST_F(SendFrameTest, AcknowledgeSendsWithoutReading)
{
    const int serial = OpenSerial();
    const int net = OpenNet();
    unsigned char address = 0x00;
    EXPECT_EQ(Acknowledge(&address, serial), RESULT_OK);
    EXPECT_EQ(Acknowledge(&address, net), RESULT_OK);
    EXPECT_EQ(fake::LogTexts(), (Texts{"SerialPurge 0x0F", "SerialWrite 5 bytes",
                                       "SocketAwaitSend 1000", "SocketSend 5 bytes"}));
    // Both media carry the same five bytes; only the steps around the write differ.
    EXPECT_EQ(fake::Frames(), (std::vector<Bytes>{Hex("05 00 41 03 53"), Hex("05 00 41 03 53")}));
}

TEST_F(SendFrameTest, NetworkSendsNothingWhenNotWritableWithinOneSecond)
{
    const int handle = OpenNet();
    fake::Results("SocketAwaitSend").Next(false);
    unsigned char address = 0x00;
    // The time is taken on the fake clock, after opening, so the difference covers only the wait
    // inside Acknowledge.
    const std::uint32_t start = fake::Now();
    EXPECT_EQ(Acknowledge(&address, handle), ERR_COMM);
    EXPECT_EQ(fake::Now() - start, 1000U);
    EXPECT_EQ(CountOf("SocketSend 5 bytes"), 0);
}

// One row per course of the two send attempts. When the scripted results run out, the send
// succeeds, so an empty list means success at once, and {-1, 0} uses up both attempts and ends in
// ERR_COMM.
struct SendAttempts {
    const char* name;
    std::vector<int> scripted;  // results of the first sends, in order
    int result;
    long sends;
    friend void PrintTo(const SendAttempts& row, std::ostream* out) { *out << row.name; }
};

const SendAttempts kSendAttempts[] = {
    {"first_attempt_sends", {}, RESULT_OK, 1},
    {"second_attempt_after_an_error", {-1}, RESULT_OK, 2},
    {"second_attempt_after_nothing_sent", {0}, RESULT_OK, 2},
    {"gives_up_after_two_attempts", {-1, 0}, ERR_COMM, 2},
};

class NetSendAttemptsTest : public FakeTest, public ::testing::WithParamInterface<SendAttempts> {};

TEST_P(NetSendAttemptsTest, SendsAtMostTwice)
{
    const int handle = OpenNet();
    for (const int result : GetParam().scripted) {
        fake::Results("SocketSend").Next(result);
    }
    unsigned char address = 0x00;
    EXPECT_EQ(Acknowledge(&address, handle), GetParam().result);
    // Failed attempts are logged too, so one error followed by a success counts as two sends.
    EXPECT_EQ(CountOf("SocketSend 5 bytes"), GetParam().sends);
}

INSTANTIATE_TEST_SUITE_P(Attempts,
                         NetSendAttemptsTest,
                         ::testing::ValuesIn(kSendAttempts),
                         [](const auto& info) { return info.param.name; });

TEST_F(SendFrameTest, SecondAttemptCarriesTheExchange)
{
    const int handle = OpenNet();
    fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(Reply(0x01, 0x10))});
    // The first send fails and the second goes through. The reply must still be received as usual,
    // which shows that the retry is invisible to the rest of the exchange.
    fake::Results("SocketSend").Next(-1);
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), RESULT_OK);
    // Status 0x10 sets the flag to 1 where status 0x00 gives 0, so this value can only come from
    // the reply.
    EXPECT_EQ(flags, 1);
}

}  // namespace
}  // namespace talvex::test
