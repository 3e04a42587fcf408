// Opening and closing serial links: the exact set-up, every failure branch,
// the port range, AutoOpenComPort and the close calls.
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

using SerialPortsTest = FakeTest;

TEST_F(SerialPortsTest, OpenSetsTheDeviceUpThenProbesOnce)
{
    // The answer has to be queued before the open, because OpenComPort sends its probe and reads
    // the reply before it returns.
    fake::ComPort(1).Answer({fake::Data(IdentityReply(0x01))});
    unsigned char address = 0x00;
    int handle = -1;
    ASSERT_EQ(OpenComPort(1, &address, &handle), RESULT_OK);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(address, 0x01) << "the probe's answering address";
    // The purge appears twice on purpose: the first belongs to the set-up, the second is the one
    // that precedes a serial frame. Reordering the set-up calls, or dropping one, fails this test.
    EXPECT_EQ(fake::LogTexts(), (Texts{
                                    "SerialOpenPort 1",
                                    "SerialSetLine 38400 8 even one",
                                    "SerialSetTimeouts 10 5 10 20 20",
                                    "SerialSetEventMask 0x01",
                                    "SerialSetQueues 1024 1024",
                                    "SerialPurge 0x0F",
                                    "SerialPurge 0x0F",
                                    "SerialWrite 5 bytes",
                                    "SerialRead 60",
                                }));
    // The probe is command 47 sent to address 00; the address reported to the caller comes from
    // the reply.
    EXPECT_EQ(fake::Frames(), std::vector<Bytes>{Hex("05 00 47 35 36")});
    EXPECT_EQ(fake::OpenSerialHandles(), 1);
}

// One row per point at which opening can fail. arrange prepares the fake before the call, and
// deviceOpened says whether the failure comes after the device was opened, in which case exactly
// one close is due.
struct OpenFailure {
    const char* name;
    void (*arrange)();
    bool deviceOpened;
    friend void PrintTo(const OpenFailure& row, std::ostream* out) { *out << row.name; }
};

const OpenFailure kOpenFailures[] = {
    {"no_such_port", [] {}, false},
    {"line_settings_refused",
     [] {
         // Naming the port is enough to make it exist on the fake. Without this call the open
         // itself would fail, as in the first row, and the refused line settings would not be
         // reached.
         fake::ComPort(1);
         fake::Results("SerialSetLine").Next(false);
     },
     true},
    {"timeouts_refused",
     [] {
         fake::ComPort(1);
         fake::Results("SerialSetTimeouts").Next(false);
     },
     true},
    {"no_probe_reply", [] { fake::ComPort(1); }, true},
    {"probe_reply_with_bad_crc",
     [] { fake::ComPort(1).Answer({fake::Data(WithBitFlipped(IdentityReply(), 7, 3))}); }, true},
    {"probe_reply_with_error_status",
     [] {
         // A reply does arrive here; its status 0x03 is what makes the open fail.
         fake::ComPort(1).Answer({fake::Data(Reply(0x01, 0x03, {0x0A, 0x0B, 0x0C}))});
     },
     true},
    {"probe_write_fails",
     [] {
         fake::ComPort(1).Answer({fake::Data(IdentityReply())});
         fake::Results("SerialWrite").Next(0);
     },
     true},
    {"device_gone_during_probe", [] { fake::ComPort(1).Answer({fake::HangUp()}); }, true},
};

class SerialOpenFailureTest : public FakeTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(SerialOpenFailureTest, FailsWith48AndLeavesNothingBehind)
{
    GetParam().arrange();
    // Both outputs start with recognisable values, because a failed open treats them differently:
    // the handle is overwritten with -1 and the address is left as it was.
    unsigned char address = kCallerAddress;
    int handle = 7;
    EXPECT_EQ(OpenComPort(1, &address, &handle), ERR_COMM);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, kCallerAddress);
    EXPECT_EQ(fake::OpenSerialHandles(), 0);
    EXPECT_EQ(CountOf("SerialClose"), GetParam().deviceOpened ? 1 : 0) << "closed exactly once";
    EXPECT_EQ(fake::LogTexts().back(), GetParam().deviceOpened ? "SerialClose" : "SerialOpenPort 1")
        << "nothing after the release";

    unsigned char flags = 0;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, 1), ERR_INVALID_HANDLE) << "slot 1 is empty";
    // A row can leave scripted results unused, and they would disturb the next open. Port 2 then
    // gets handle 1, which shows that handles follow the free slots and not the port numbers.
    fake::ClearResults();
    EXPECT_EQ(OpenSerial(2), 1) << "and the next open takes it";
}

INSTANTIATE_TEST_SUITE_P(Branches,
                         SerialOpenFailureTest,
                         ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return info.param.name; });

TEST_F(SerialPortsTest, PortNumbersOutsideTheRangeAreNotTried)
{
    // 0 and 256 lie just outside the accepted range of 1 to 255. The empty log shows that the
    // number is refused before the platform is called, yet the handle is still set to -1.
    for (const int port : {0, -1, 256, INT_MIN}) {
        SCOPED_TRACE(port);
        unsigned char address = kCallerAddress;
        int handle = 7;
        EXPECT_EQ(OpenComPort(port, &address, &handle), ERR_COMM);
        EXPECT_EQ(handle, -1);
        EXPECT_TRUE(fake::Log().empty());
    }
    // The upper end of the range is accepted and passed on unchanged.
    fake::ComPort(255).Answer({fake::Data(IdentityReply())});
    unsigned char address = 0;
    int handle = -1;
    EXPECT_EQ(OpenComPort(255, &address, &handle), RESULT_OK);
    EXPECT_EQ(fake::LogTexts().front(), "SerialOpenPort 255");
}

TEST_F(SerialPortsTest, DeviceNamesThatNameNothingAreNotTried)
{
    // The cast gives both list elements the same type, since a bare nullptr and a string literal
    // would not deduce to one.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(name == nullptr ? "null" : "empty");
        unsigned char address = kCallerAddress;
        int handle = 7;
        EXPECT_EQ(OpenComPortByName(name, &address, &handle), ERR_COMM);
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(address, kCallerAddress);
        EXPECT_TRUE(fake::Log().empty());
    }
}

TEST_F(SerialPortsTest, PortOpenThroughTheLibraryCannotBeOpenedTwice)
{
    const int first = OpenSerial(1);
    // The device would answer a second probe, so the refusal must come from the port being in use.
    // The queued answer then serves the command sent through the first handle.
    fake::ComPort(1).Answer({fake::Data(IdentityReply())});
    unsigned char address = kCallerAddress;
    int handle = 7;
    EXPECT_EQ(OpenComPort(1, &address, &handle), ERR_COMM);
    EXPECT_EQ(handle, -1);

    unsigned char flags = 0;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, first), RESULT_OK) << "the first link works";
}

TEST_F(SerialPortsTest, AutoOpenStopsAtTheFirstPortWithAController)
{
    // Port 1 exists but stays silent, port 2 does not exist, and port 3 answers. The search thus
    // has to get past two different failures.
    fake::ComPort(1);
    fake::ComPort(3).Answer({fake::Data(IdentityReply(0x09))});
    int port = 0;
    unsigned char address = 0x00;
    int handle = -1;
    EXPECT_EQ(AutoOpenComPort(&port, &address, 0, &handle), RESULT_OK);
    EXPECT_EQ(port, 3);
    // The handle is 1 although port 3 was the third one tried, because the failed tries gave their
    // slot back.
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(address, 0x09);
    EXPECT_EQ(
        CountOf("SerialOpenPort 1") + CountOf("SerialOpenPort 2") + CountOf("SerialOpenPort 3"), 3);
    EXPECT_EQ(CountOf("SerialOpenPort 4"), 0);
    EXPECT_EQ(fake::OpenSerialHandles(), 1);
}

TEST_F(SerialPortsTest, AutoOpenTriesExactlyComOneToTen)
{
    for (int port = 1; port <= 11; ++port) {
        fake::ComPort(port);
    }
    // Port 11 is the only one that would answer, so ERR_COMM here proves that the search ends at
    // 10 and not merely that no controller was found.
    fake::ComPort(11).Answer({fake::Data(IdentityReply())});
    int port = 77;
    unsigned char address = kCallerAddress;
    int handle = 7;
    EXPECT_EQ(AutoOpenComPort(&port, &address, 0, &handle), ERR_COMM);
    // The port and address keep the caller's values when no controller is found; only the handle
    // is changed, to -1.
    EXPECT_EQ(port, 77);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, kCallerAddress);
    Texts opens;
    for (const std::string& text : fake::LogTexts()) {
        // Ports that exist also log their set-up, probe and close, so only the open calls are
        // picked out for comparison.
        if (text.starts_with("SerialOpenPort")) {
            opens.push_back(text);
        }
    }
    EXPECT_EQ(opens,
              (Texts{"SerialOpenPort 1", "SerialOpenPort 2", "SerialOpenPort 3", "SerialOpenPort 4",
                     "SerialOpenPort 5", "SerialOpenPort 6", "SerialOpenPort 7", "SerialOpenPort 8",
                     "SerialOpenPort 9", "SerialOpenPort 10"}));
    EXPECT_EQ(fake::OpenSerialHandles(), 0);
}

TEST_F(SerialPortsTest, CloseSpecComPortRefusesWhatItMustNotClose)
{
    // The two errors mean different things: a number outside 1 to 255 is ERR_INVALID_HANDLE, while
    // one within the range that has no serial link behind it, such as the empty slot 5, is
    // ERR_COMM.
    for (const int handle : {0, -1, 256, INT_MIN}) {
        EXPECT_EQ(CloseSpecComPort(handle), ERR_INVALID_HANDLE) << handle;
    }
    EXPECT_EQ(CloseSpecComPort(5), ERR_COMM) << "empty slot";
    const int net = OpenNet();
    EXPECT_EQ(CloseSpecComPort(net), ERR_COMM) << "network link";
    EXPECT_TRUE(fake::Log().empty());
    EXPECT_EQ(fake::OpenSockets(), 1);
}

TEST_F(SerialPortsTest, CloseSpecComPortReleasesTheDeviceOnce)
{
    const int handle = OpenSerial();
    EXPECT_EQ(CloseSpecComPort(handle), RESULT_OK);
    // The log holds only what happened after OpenSerial returned, so this single entry is the
    // whole work of the close.
    EXPECT_EQ(fake::LogTexts(), Texts{"SerialClose"});
    EXPECT_EQ(fake::OpenSerialHandles(), 0);
    unsigned char address = 0;
    unsigned char flags = 0;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), ERR_INVALID_HANDLE);
}

TEST_F(SerialPortsTest, FailedCloseIsRetriedOnceWhenTheContextGoes)
{
    const int handle = OpenSerial();
    // Only the first close is scripted to fail. The second succeeds, the caller still gets
    // RESULT_OK, and the slot is empty afterwards, so a failed close does not keep the handle in
    // use.
    fake::Results("SerialClose").Next(false);
    EXPECT_EQ(CloseSpecComPort(handle), RESULT_OK);
    EXPECT_EQ(fake::LogTexts(), (Texts{"SerialClose", "SerialClose"}));
    EXPECT_EQ(fake::OpenSerialHandles(), 0);
    unsigned char address = 0;
    unsigned char flags = 0;
    EXPECT_EQ(ClearControllerBuffer(&address, &flags, handle), ERR_INVALID_HANDLE);
}

TEST_F(SerialPortsTest, CloseComPortClosesEverySerialLinkAndNoNetworkLink)
{
    // Closing with no link open is a success, not an error.
    EXPECT_EQ(CloseComPort(), RESULT_OK);
    OpenSerial(1);
    // The network link is opened between the two serial ones, so the sweep has to pass over it and
    // go on to the link behind it.
    const int net = OpenNet();
    OpenSerial(2);
    EXPECT_EQ(CloseComPort(), RESULT_OK);
    EXPECT_EQ(fake::OpenSerialHandles(), 0);
    EXPECT_EQ(fake::OpenSockets(), 1);
    // The network handle must still be usable after the sweep, not just its socket left open.
    EXPECT_EQ(CloseNetPort(net), RESULT_OK);
}

}  // namespace
}  // namespace talvex::test
