// Opening and closing network links: the exact connect, every failure
// branch, start-ups balanced by clean-ups, replacement by address text and
// the close call.
#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <string>
#include <vector>

#include "fake_test.h"
#include "platform/platform.h"

namespace talvex::test {
namespace {

using Texts = std::vector<std::string>;

// Opens and closes network links through the public calls and judges them by the fake's log, the
// count of open sockets and the balance of library start-ups. Tests script a peer, make the call,
// then compare the ordered socket calls taken from the log with an exact list or with the closing
// sequence. OpenNet clears the log, so what is compared after it belongs to the calls that follow.
// A ClearControllerBuffer call that answers ERR_INVALID_HANDLE serves to show that a slot is
// empty.
Texts SocketCalls()
{
    Texts calls;
    for (const std::string& text : fake::LogTexts()) {
        if (text.starts_with("Socket")) {
            calls.push_back(text);
        }
    }
    return calls;
}

const Texts kCloseSequence{"SocketSetBlocking true", "SocketShutdownSend", "SocketClose",
                           "SocketCleanup"};

using NetPortsTest = FakeTest;

TEST_F(NetPortsTest, OpenConnectsWithinOneSecondThenProbesOnce)
{
    fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(IdentityReply(0x01))});
    unsigned char address = 0x00;
    int handle = -1;
    ASSERT_EQ(OpenNetPort(kPeerPort, kPeerAddress, &address, &handle), RESULT_OK);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(address, 0x01);
    // The socket is non-blocking just for the connect, so that the wait of 1000 ms can bound it.
    // The pending error is read after the wait because becoming writable alone does not prove a
    // connection.
    EXPECT_EQ(SocketCalls(), (Texts{
                                 "SocketStartup",
                                 "SocketCreate",
                                 "SocketSetBlocking false",
                                 "SocketConnect 127.0.0.1 4001",
                                 "SocketWaitWritable 1000",
                                 "SocketPendingError",
                                 "SocketSetBlocking true",
                                 "SocketSetNoDelay",
                                 "SocketSetReceiveWait 1000",
                                 "SocketAwaitSend 1000",
                                 "SocketSend 5 bytes",
                                 "SocketReceiveWithin 1000",
                                 "SocketReceive 300",
                             }));
    EXPECT_EQ(fake::Frames(), std::vector<Bytes>{Hex("05 00 47 35 36")});
    EXPECT_EQ(fake::SocketLibraryUsers(), 1);
    EXPECT_EQ(fake::OpenSockets(), 1);
}

TEST_F(NetPortsTest, ConnectionMadeAtOnceNeedsNoWait)
{
    fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(IdentityReply())});
    fake::Results("SocketConnect").Next(platform::ConnectStatus::kConnected);
    unsigned char address = 0x00;
    int handle = -1;
    ASSERT_EQ(OpenNetPort(kPeerPort, kPeerAddress, &address, &handle), RESULT_OK);
    // Calls 0 to 2 are the start-up, the create and the switch to non-blocking, so calls 3 and 4
    // show the connect followed directly by the return to blocking, with no wait and no
    // pending-error query.
    const Texts calls = SocketCalls();
    EXPECT_EQ(Texts(calls.begin() + 3, calls.begin() + 5),
              (Texts{"SocketConnect 127.0.0.1 4001", "SocketSetBlocking true"}));
}

TEST_F(NetPortsTest, OnlyTheLow16BitsOfThePortNumberCount)
{
    fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(IdentityReply())});
    unsigned char address = 0x00;
    int handle = -1;
    // 0x10000 + 4001 is 69537; its low 16 bits are 4001 again, which the logged connect confirms.
    EXPECT_EQ(OpenNetPort(0x10000 + kPeerPort, kPeerAddress, &address, &handle), RESULT_OK);
    EXPECT_EQ(CountOf("SocketConnect 127.0.0.1 4001"), 1);
}

// How far an open gets decides the clean-up it owes: none when no socket call was made, the full
// closing sequence with a shutdown, or a plain close once the connection stood and only the probe
// failed.
enum class Reached { kNothing, kConnect, kProbe };

struct OpenFailure {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; what they need comes
    // from constants and the fake.
    void (*arrange)();
    Reached reached;
    friend void PrintTo(const OpenFailure& row, std::ostream* out) { *out << row.name; }
};

void PeerWithoutReply()
{
    // Naming the peer is enough to let a connect succeed; with no answer scripted, a probe runs
    // into silence.
    fake::NetPeer(kPeerAddress, kPeerPort);
}

const OpenFailure kOpenFailures[] = {
    {"address_text_not_convertible",
     [] {
         PeerWithoutReply();
         fake::Results("WidenText").Next(false);
     },
     Reached::kNothing},
    {"no_socket",
     [] {
         // The full closing sequence is expected here too, although no socket was made.
         PeerWithoutReply();
         fake::Results("SocketCreate").Next(platform::kInvalidSocket);
     },
     Reached::kConnect},
    {"refused_at_once",
     [] {
         PeerWithoutReply();
         fake::Results("SocketConnect").Next(platform::ConnectStatus::kFailed);
     },
     Reached::kConnect},
    {"nothing_listens", [] {}, Reached::kConnect},
    {"connect_times_out",
     [] {
         PeerWithoutReply();
         fake::Results("SocketWaitWritable").Next(false);
     },
     Reached::kConnect},
    {"pending_error_unreadable",
     [] {
         PeerWithoutReply();
         fake::Results("SocketPendingError").Next(false);
     },
     Reached::kConnect},
    {"no_probe_reply", PeerWithoutReply, Reached::kProbe},
    {"probe_reply_with_bad_crc",
     [] {
         fake::NetPeer(kPeerAddress, kPeerPort)
             .Answer({fake::Data(WithBitFlipped(IdentityReply(), 2, 0))});
     },
     Reached::kProbe},
    {"probe_send_fails_twice",
     [] {
         fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(IdentityReply())});
         // Fails repeated sends as well, so a retry cannot rescue the probe even though an answer
         // is ready.
         fake::Results("SocketSend").Always(-1);
     },
     Reached::kProbe},
    {"peer_closes_during_probe",
     [] { fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::HangUp()}); }, Reached::kProbe},
};

class NetOpenFailureTest : public FakeTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(NetOpenFailureTest, FailsWith48AndReleasesEverythingOnce)
{
    const OpenFailure& row = GetParam();
    row.arrange();
    unsigned char address = kCallerAddress;
    // Not -1, so the check below proves that the failing open wrote to it.
    int handle = 7;
    EXPECT_EQ(OpenNetPort(kPeerPort, kPeerAddress, &address, &handle), ERR_COMM);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, kCallerAddress);
    EXPECT_EQ(fake::SocketLibraryUsers(), 0);
    EXPECT_EQ(fake::OpenSockets(), 0);

    const Texts calls = SocketCalls();
    switch (row.reached) {
        // The text is converted before the library is started, so there is no start-up to balance.
        case Reached::kNothing:
            EXPECT_TRUE(calls.empty());
            break;
        case Reached::kConnect:
            ASSERT_GE(calls.size(), kCloseSequence.size());
            EXPECT_EQ(Texts(calls.end() - 4, calls.end()), kCloseSequence);
            EXPECT_EQ(CountOf("SocketCleanup"), 1);
            break;
        case Reached::kProbe:
            // Closed directly: no shutdown, and the one clean-up of the start-up.
            ASSERT_GE(calls.size(), 2U);
            EXPECT_EQ(Texts(calls.end() - 2, calls.end()), (Texts{"SocketClose", "SocketCleanup"}));
            EXPECT_EQ(CountOf("SocketShutdownSend"), 0);
            EXPECT_EQ(CountOf("SocketCleanup"), 1);
            break;
    }

    unsigned char flags = 0;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, 1), ERR_INVALID_HANDLE) << "slot 1 is empty";
    // Results set with Always would otherwise also fail the open that follows.
    fake::ClearResults();
    EXPECT_EQ(OpenNet(), 1) << "and the next open takes it";
}

INSTANTIATE_TEST_SUITE_P(Branches,
                         NetOpenFailureTest,
                         ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return info.param.name; });

TEST_F(NetPortsTest, FailedProbeBalancesTheStartUpEvenWhenTheCloseFails)
{
    PeerWithoutReply();
    fake::Results("SocketClose").Always(false);
    unsigned char address = kCallerAddress;
    int handle = 7;
    EXPECT_EQ(OpenNetPort(kPeerPort, kPeerAddress, &address, &handle), ERR_COMM);
    EXPECT_EQ(CountOf("SocketClose"), 1);
    EXPECT_EQ(CountOf("SocketCleanup"), 1);
    EXPECT_EQ(fake::SocketLibraryUsers(), 0);
}

TEST_F(NetPortsTest, SameAddressTextReplacesTheEarlierLink)
{
    ASSERT_EQ(OpenNet(), 1);
    // The first answer was used up by OpenNet, so the replacement's probe needs one of its own.
    fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(IdentityReply())});
    unsigned char address = 0x00;
    int handle = -1;
    EXPECT_EQ(OpenNetPort(kPeerPort, kPeerAddress, &address, &handle), RESULT_OK);
    EXPECT_EQ(handle, 1) << "the slot the earlier link left";
    const Texts calls = SocketCalls();
    ASSERT_GE(calls.size(), 5U);
    // The old link is closed completely before the new start-up, so its slot is free again and the
    // count of library users ends at 1.
    EXPECT_EQ(Texts(calls.begin(), calls.begin() + 4), kCloseSequence);
    EXPECT_EQ(calls[4], "SocketStartup");
    EXPECT_EQ(fake::OpenSockets(), 1);
    EXPECT_EQ(fake::SocketLibraryUsers(), 1);
}

TEST_F(NetPortsTest, SameAddressTextOnAnotherPortReplacesTheEarlierLink)
{
    ASSERT_EQ(OpenNet(kPeerAddress, kPeerPort), 1);
    // Only the text is the key: port 4002 in place of 4001 still lands in slot 1 and leaves one
    // socket open.
    EXPECT_EQ(OpenNet(kPeerAddress, kPeerPort + 1), 1);
    EXPECT_EQ(fake::OpenSockets(), 1);
}

TEST_F(NetPortsTest, EarlierLinkIsGoneEvenWhenItsReplacementFails)
{
    const int earlier = OpenNet();
    unsigned char address = kCallerAddress;
    int handle = 7;
    // No new answer is scripted, so the probe fails after the earlier link was already closed; the
    // caller ends up with neither link.
    EXPECT_EQ(OpenNetPort(kPeerPort, kPeerAddress, &address, &handle), ERR_COMM);
    unsigned char flags = 0;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, earlier), ERR_INVALID_HANDLE);
    EXPECT_EQ(fake::OpenSockets(), 0);
    EXPECT_EQ(fake::SocketLibraryUsers(), 0);
}

TEST_F(NetPortsTest, TextsThatDifferInOneCharacterAreDifferentLinks)
{
    EXPECT_EQ(OpenNet("127.0.0.1"), 1);
    // Texts are compared as characters, not as the addresses they may stand for.
    EXPECT_EQ(OpenNet("127.0.0.01"), 2);
    EXPECT_EQ(fake::OpenSockets(), 2);
}

TEST_F(NetPortsTest, SerialLinksAreNeverReplaced)
{
    const int serial = OpenSerial();
    unsigned char address = kCallerAddress;
    int handle = 7;
    EXPECT_EQ(OpenNetPort(kPeerPort, "", &address, &handle), ERR_COMM);
    EXPECT_EQ(fake::OpenSerialHandles(), 1);
    EXPECT_EQ(CloseSpecComPort(serial), RESULT_OK);
}

TEST_F(NetPortsTest, CloseNetPortRefusesWhatItMustNotClose)
{
    // Values outside 1 to 255 are invalid handles; 5 is within the range, so its empty slot gives
    // ERR_COMM instead.
    for (const int handle : {0, -1, 256, INT_MIN}) {
        EXPECT_EQ(CloseNetPort(handle), ERR_INVALID_HANDLE) << handle;
    }
    EXPECT_EQ(CloseNetPort(5), ERR_COMM) << "empty slot";
    const int serial = OpenSerial();
    EXPECT_EQ(CloseNetPort(serial), ERR_COMM) << "serial link";
    // OpenSerial cleared the log, so finding it empty shows that refusing the serial link made no
    // platform call.
    EXPECT_TRUE(fake::Log().empty());
    EXPECT_EQ(fake::OpenSerialHandles(), 1);
}

TEST_F(NetPortsTest, CloseNetPortShutsDownClosesAndCleansUpOnce)
{
    const int handle = OpenNet();
    EXPECT_EQ(CloseNetPort(handle), RESULT_OK);
    EXPECT_EQ(SocketCalls(), kCloseSequence);
    EXPECT_EQ(fake::OpenSockets(), 0);
    EXPECT_EQ(fake::SocketLibraryUsers(), 0);
    unsigned char address = 0;
    unsigned char flags = 0;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), ERR_INVALID_HANDLE);
}

TEST_F(NetPortsTest, FailedSocketCloseStillEmptiesTheSlotAndCleansUpOnce)
{
    const int handle = OpenNet();
    // Only this one close fails. The slot is emptied all the same, so the CloseNetPort calls in
    // TearDown cannot run the clean-up a second time.
    fake::Results("SocketClose").Next(false);
    EXPECT_EQ(CloseNetPort(handle), RESULT_OK);
    EXPECT_EQ(CountOf("SocketCleanup"), 1);
    EXPECT_EQ(fake::SocketLibraryUsers(), 0);
    unsigned char address = 0;
    unsigned char flags = 0;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), ERR_INVALID_HANDLE);
}

}  // namespace
}  // namespace talvex::test
