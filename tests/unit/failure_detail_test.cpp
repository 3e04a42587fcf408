// GetLastErrorDetail after each step that can fail, on the fake: the
// sentence, the system's error number and the limit that struck; and that
// the next call starts without it.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>

#include "detail_text.h"
#include "fake_test.h"
#include "platform/platform.h"

namespace talvex::test {
namespace {

// What the fake leaves as the pending error of a refused connection.
constexpr int kRefused = 111;

// Gives back only the result. The handle is dropped, so a link that does open stays open, which
// the busy-device case relies on.
int OpenDevice(const char* name)
{
    unsigned char address = 0x00;
    int handle = -1;
    return OpenComPortByName(name, &address, &handle);
}

// Whether the connection succeeds is decided by what was set up on the fake before; with no peer
// there, it is refused.
int OpenPeer(const char* addressText = kPeerAddress)
{
    unsigned char address = 0x00;
    int handle = -1;
    return OpenNetPort(kPeerPort, addressText, &address, &handle);
}

// An open link to an answering controller, with the log cleared after.
int SerialLinkHandle()
{
    // Opening probes for the controller's identity, so the answer must be queued before
    // OpenComPort; without it the open fails and no usable handle is returned.
    fake::ComPort(1).Answer({fake::Data(IdentityReply())});
    unsigned char address = 0x00;
    int handle = -1;
    OpenComPort(1, &address, &handle);
    fake::ClearLog();
    return handle;
}

int NetLinkHandle()
{
    fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(IdentityReply())});
    unsigned char address = 0x00;
    int handle = -1;
    OpenNetPort(kPeerPort, kPeerAddress, &address, &handle);
    fake::ClearLog();
    return handle;
}

// An exchange whose reply is read by its length byte.
int WorkParameters(int handle)
{
    unsigned char address = kControllerAddress;
    unsigned char params[4] = {};
    unsigned char flags = 0;
    return GetWorkParameter(&address, &params[0], &params[1], &params[2], &params[3], &flags,
                            handle);
}

// A reply of 12 bytes to GetWorkParameter.
Bytes LongReply(std::uint8_t status = 0x00)
{
    // Three header bytes, seven data bytes and two CRC bytes make the 12. The low nibble of
    // `status` is the controller's status, so 0x00 makes a good reply and 0x93 reports 3.
    return Reply(kControllerAddress, status, {1, 2, 3, 4, 5, 6, 7});
}

// One failing call and the record it must leave. `osError` is 0 where a limit, a bad reply or a
// bad argument struck rather than the system.
struct DetailCase {
    const char* name;
    // Sets the fake up and makes the failing call; returns its result.
    std::function<int()> call;
    int result;
    std::string detail;
    int osError;
    friend void PrintTo(const DetailCase& row, std::ostream* out) { *out << row.name; }
};

class FailureDetailTest : public FakeTest, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(FailureDetailTest, FailedCallSaysWhichStepFailedAndWhy)
{
    const DetailCase& row = GetParam();
    // The call goes first, since it writes the record; the two reads after it show that reading
    // does not clear it.
    EXPECT_EQ(row.call(), row.result);
    EXPECT_EQ(Detail(), row.detail);
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), row.osError);
}

#if defined(_WIN32)
const std::string kPermissionHint;
const std::string kBusyHint;
#else
// Follows the system's words for EACCES when a device cannot be opened; expected only off Windows.
const std::string kPermissionHint =
    "; on Linux, adding the user to the dialout group usually fixes this";
const std::string kBusyHint = "; another program has it open";
#endif

// The lambdas run in the test body, while the expected sentences are built when the tests are
// registered. A row must therefore touch the fake only inside its lambda, or its set-up would not
// belong to its own test.
INSTANTIATE_TEST_SUITE_P(
    Steps,
    FailureDetailTest,
    ::testing::Values(
        DetailCase{"device_missing", [] { return OpenDevice("ttyNone"); }, ERR_COMM,
                   "cannot open ttyNone: " + OsText(ENOENT), ENOENT},
        DetailCase{"device_without_permission",
                   [] {
                       // Makes the device known, so the open does not end in ENOENT as in the row
                       // above; the queued failure and EACCES then stand for the missing
                       // permission.
                       fake::NamedDevice("ttyLocked");
                       fake::Results("SerialOpenDevice").Next(platform::kNoSerialHandle);
                       fake::SetOsError("SerialOpenDevice", EACCES);
                       return OpenDevice("ttyLocked");
                   },
                   ERR_COMM, "cannot open ttyLocked: " + OsText(EACCES) + kPermissionHint, EACCES},
        DetailCase{"device_busy",
                   [] {
                       fake::NamedDevice("ttyHeld").Answer({fake::Data(IdentityReply())});
                       // The first open uses up the identity reply and keeps the device; the
                       // second one then finds it held.
                       OpenDevice("ttyHeld");
                       return OpenDevice("ttyHeld");
                   },
                   ERR_COMM, "cannot open ttyHeld: " + OsText(EBUSY) + kBusyHint, EBUSY},
        DetailCase{"device_refuses_line",
                   [] {
                       // Mentioning the port is enough to make it exist, so the open gets as far
                       // as setting the line. No error number is set here, so EINVAL is the fake's
                       // own.
                       fake::ComPort(2);
                       fake::Results("SerialSetLine").Next(false);
                       unsigned char address = 0x00;
                       int handle = -1;
                       return OpenComPort(2, &address, &handle);
                   },
                   ERR_COMM,
                   "cannot set COM2 to 38400 baud, 8 data bits, even parity: " + OsText(EINVAL),
                   EINVAL},
        DetailCase{"port_number_out_of_range",
                   [] {
                       unsigned char address = 0x00;
                       int handle = -1;
                       return OpenComPort(256, &address, &handle);
                   },
                   ERR_COMM, "COM port number 256 is outside 1 to 255", 0},
        DetailCase{"probe_silent",
                   [] {
                       fake::ComPort(1);
                       unsigned char address = 0x00;
                       int handle = -1;
                       return OpenComPort(1, &address, &handle);
                   },
                   ERR_COMM, "the identity probe got no valid reply: no byte within 1000 ms", 0},
        DetailCase{"probe_answered_with_noise",
                   [] {
                       // Five bytes arrive, too few for the 8-byte frame the first byte announces.
                       // Because something was received, the 3000 ms limit is reported and not the
                       // 1000 ms for a first byte.
                       fake::NetPeer(kPeerAddress, kPeerPort)
                           .Answer({fake::Data({0x08, 0x00, 0x01, 0x02, 0x03})});
                       return OpenPeer();
                   },
                   ERR_COMM,
                   "the identity probe got no valid reply within 3000 ms: 5 bytes received, no "
                   "valid 8-byte frame among them",
                   0},
        DetailCase{"connection_refused", [] { return OpenPeer(); }, ERR_COMM,
                   "cannot connect to 127.0.0.1:4001: " + OsText(kRefused), kRefused},
        DetailCase{"connection_refused_at_once",
                   [] {
                       // The connect call itself fails here, with the number set below, whereas a
                       // plain refusal shows up only later as the pending error.
                       fake::Results("SocketConnect").Next(platform::ConnectStatus::kFailed);
                       fake::SetOsError("SocketConnect", ENETUNREACH);
                       return OpenPeer();
                   },
                   ERR_COMM, "cannot connect to 127.0.0.1:4001: " + OsText(ENETUNREACH),
                   ENETUNREACH},
        DetailCase{"connection_not_made_in_time",
                   [] {
                       // The peer exists, so no error is pending when the wait runs out and the
                       // time limit is the cause to report.
                       fake::NetPeer(kPeerAddress, kPeerPort);
                       fake::Results("SocketWaitWritable").Next(false);
                       return OpenPeer();
                   },
                   ERR_COMM, "cannot connect to 127.0.0.1:4001: no connection within 1000 ms", 0},
        DetailCase{"refusal_known_only_by_the_pending_error",
                   [] {
                       // The wait fails as in the row above, but no peer exists. The pending error
                       // has to be looked at even then, or the refusal would be reported as a time
                       // limit.
                       fake::Results("SocketWaitWritable").Next(false);
                       return OpenPeer();
                   },
                   ERR_COMM, "cannot connect to 127.0.0.1:4001: " + OsText(kRefused), kRefused},
        DetailCase{"host_name_for_an_address", [] { return OpenPeer("localhost"); }, ERR_COMM,
                   "cannot connect to localhost:4001: not a dotted IPv4 address, and no name is "
                   "looked up",
                   0},
        DetailCase{"no_address_text", [] { return OpenPeer(nullptr); }, ERR_COMM,
                   "no address text was given", 0},
        DetailCase{"no_socket",
                   [] {
                       fake::Results("SocketCreate").Next(platform::kInvalidSocket);
                       fake::SetOsError("SocketCreate", EMFILE);
                       return OpenPeer();
                   },
                   ERR_COMM, "cannot create a socket: " + OsText(EMFILE), EMFILE},
        DetailCase{"controller_silent", [] { return WorkParameters(SerialLinkHandle()); }, ERR_COMM,
                   "no reply: no byte within 1000 ms", 0},
        DetailCase{"reply_stops_short",
                   [] {
                       // The handle is taken first because SerialLinkHandle queues and uses the
                       // identity reply; an answer queued earlier could be taken by the probe.
                       const int handle = SerialLinkHandle();
                       const Bytes reply = LongReply();
                       // Only 3 of 12 bytes are sent. The first one holds the length, which is how
                       // the sentence knows the total.
                       fake::ComPort(1).Answer({fake::Data({reply.begin(), reply.begin() + 3})});
                       return WorkParameters(handle);
                   },
                   ERR_COMM, "reply incomplete after 2000 ms: 3 of 12 bytes", 0},
        DetailCase{"bad_crc",
                   [] {
                       const int handle = NetLinkHandle();
                       fake::NetPeer(kPeerAddress, kPeerPort)
                           .Answer({fake::Data(Corrupt(LongReply(), -1))});
                       return WorkParameters(handle);
                   },
                   ERR_CRC, "the reply's CRC does not check (12 bytes)", 0},
        DetailCase{"controller_status",
                   [] {
                       const int handle = NetLinkHandle();
                       // Status 0x93 has low nibble 3, the number returned and named in the
                       // sentence; the flag nibble 9 appears in neither.
                       fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(LongReply(0x93))});
                       return WorkParameters(handle);
                   },
                   3, "the controller answered with status 3", 0},
        DetailCase{"connection_closed",
                   [] {
                       const int handle = NetLinkHandle();
                       // The connection ends without a byte, which is reported as such and not as
                       // a timeout.
                       fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::HangUp(20)});
                       return WorkParameters(handle);
                   },
                   ERR_COMM, "no reply: the controller closed the connection", 0},
        DetailCase{"device_hung_up",
                   [] {
                       const int handle = SerialLinkHandle();
                       fake::ComPort(1).Answer({fake::HangUp(20)});
                       return WorkParameters(handle);
                   },
                   ERR_COMM, "no reply: the device hung up", 0},
        DetailCase{"serial_write_cut_short",
                   [] {
                       const int handle = SerialLinkHandle();
                       // The write takes 2 of the 5 request bytes. That counts as a write that ran
                       // out of time, so no system error number is expected.
                       fake::Results("SerialWrite").Next(2);
                       return WorkParameters(handle);
                   },
                   ERR_COMM, "cannot send the frame: 2 of 5 bytes written in time", 0},
        DetailCase{"connection_not_writable",
                   [] {
                       const int handle = NetLinkHandle();
                       fake::Results("SocketAwaitSend").Next(false);
                       return WorkParameters(handle);
                   },
                   ERR_COMM, "cannot send the frame: the connection took no bytes within 1000 ms",
                   0},
        DetailCase{"send_fails_twice",
                   [] {
                       const int handle = NetLinkHandle();
                       // Two failures are queued so that a second attempt fails as well.
                       fake::Results("SocketSend").Next(-1).Next(-1);
                       return WorkParameters(handle);
                   },
                   // The fake fails a send with EPIPE, which Winsock never reports.
                   ERR_COMM,
                   platform::IsPeerGone(EPIPE)
                       ? "cannot send the frame: the controller closed the connection"
                       : "cannot send the frame: " + OsText(EPIPE),
                   EPIPE},
        DetailCase{"send_fails_with_another_error",
                   [] {
                       const int handle = NetLinkHandle();
                       fake::Results("SocketSend").Next(-1).Next(-1);
                       // Replaces the fake's default EPIPE with an error that does not mean a lost
                       // peer, so the system's words follow instead.
                       fake::SetOsError("SocketSend", ENOBUFS);
                       return WorkParameters(handle);
                   },
                   ERR_COMM, "cannot send the frame: " + OsText(ENOBUFS), ENOBUFS},
        DetailCase{"empty_slot", [] { return WorkParameters(7); }, ERR_INVALID_HANDLE,
                   "handle 7 names no open link", 0},
        DetailCase{"null_pointer_argument",
                   [] {
                       // SerialLinkHandle runs while the arguments are evaluated, before
                       // GetWorkParameter itself, so the handle is open and the NULL pointers are
                       // the only fault.
                       unsigned char address = kControllerAddress;
                       return GetWorkParameter(&address, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, SerialLinkHandle());
                   },
                   ERR_INVALID_ARGUMENT, "a pointer argument is NULL, so nothing was sent", 0},
        DetailCase{"open_with_null_address",
                   [] {
                       int handle = 0;
                       return OpenComPort(1, nullptr, &handle);
                   },
                   ERR_INVALID_ARGUMENT, "a pointer argument is NULL, so nothing was sent", 0},
        DetailCase{"close_of_another_kind", [] { return CloseNetPort(SerialLinkHandle()); },
                   ERR_COMM, "handle 1 names no open network link", 0},
        DetailCase{"document_too_long",
                   [] {
                       unsigned char address = 0x00;
                       unsigned short docNum = 1;
                       unsigned char doc[256] = {};
                       unsigned char flags = 0;
                       // 200 document bytes plus 4 others make 204. With a limit of 185, 181 is
                       // the longest document that fits.
                       return SetDocAndNum(&address, &docNum, 200, doc, &flags, SerialLinkHandle());
                   },
                   ERR_INVALID_ARGUMENT,
                   "the command's data does not fit one frame: 204 bytes, at most 185", 0},
        DetailCase{"no_active_data",
                   [] {
                       unsigned char data[1000] = {};
                       int length = 0;
                       return GetActiveData(data, &length, SerialLinkHandle());
                   },
                   ERR_NO_DATA, "no active data was waiting", 0}),
    [](const auto& info) { return info.param.name; });

using FailureResetTest = FakeTest;

TEST_F(FailureResetTest, NextCallStartsWithoutTheLastFailure)
{
    const int handle = OpenSerial();
    // No answer is queued, so this times out and leaves a record for the next call to forget.
    ASSERT_EQ(WorkParameters(handle), ERR_COMM);
    ASSERT_NE(Detail(), "");
    fake::ComPort(1).Answer({fake::Data(LongReply())});
    EXPECT_EQ(WorkParameters(handle), RESULT_OK);
    // A success records nothing itself, so an empty text shows that the call cleared the old
    // record.
    EXPECT_EQ(Detail(), "");
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), 0);
}

TEST_F(FailureResetTest, EveryKindOfCallForgetsIt)
{
    const int handle = OpenSerial();
    // Each entry must succeed, because a failure would leave a new sentence. CloseComPort stands
    // last, after the entry that still needs the link.
    const std::function<void()> calls[] = {
        [] { GetLibraryVersion(); },
        [] { SetTraceFunction(nullptr, nullptr); },
        [handle] {
            unsigned char data[1000] = {};
            int length = 0;
            // One waiting byte is enough for RESULT_OK; with none the call would record that no
            // active data was waiting.
            fake::ComPort(1).Arrive({fake::Data({1})});
            GetActiveData(data, &length, handle);
        },
        [] { CloseComPort(); },
    };
    for (const auto& call : calls) {
        // Renews the failure before each entry, so each one is tested by itself. An unknown handle
        // has no system number, so only the sentence shows that a record exists.
        WorkParameters(99);
        ASSERT_EQ(GetLastErrorDetail(nullptr, 0), 0);
        ASSERT_EQ(Detail(), "handle 99 names no open link");
        call();
        EXPECT_EQ(Detail(), "");
    }
}

TEST_F(FailureResetTest, AnOpenRefusedForANullArgumentSaysSoAfterAnEarlierFailure)
{
    const std::function<int()> opens[] = {
        [] {
            int handle = 0;
            return OpenComPort(1, nullptr, &handle);
        },
        [] {
            unsigned char address = 0;
            int handle = 0;
            return AutoOpenComPort(nullptr, &address, 0, &handle);
        },
        [] {
            int handle = 0;
            return OpenNetPort(kPeerPort, kPeerAddress, nullptr, &handle);
        },
    };
    for (const auto& open : opens) {
        WorkParameters(99);
        ASSERT_EQ(Detail(), "handle 99 names no open link");
        // An earlier record stands until cleared, so the new sentence can appear only if the open
        // clears it before recording its own failure.
        EXPECT_EQ(open(), ERR_INVALID_ARGUMENT);
        EXPECT_EQ(Detail(), "a pointer argument is NULL, so nothing was sent");
    }
}

TEST_F(FailureResetTest, AFailedSendIsWhatTheCallReportsThoughTheReplyTimesOutToo)
{
    const int handle = OpenSerial();
    // Not a single byte is written and EIO is set, and no reply is queued either, so the call
    // meets two failures. The first one recorded, the send, must win over the later timeout.
    fake::Results("SerialWrite").Next(0);
    fake::SetOsError("SerialWrite", EIO);
    EXPECT_EQ(WorkParameters(handle), ERR_COMM);
    EXPECT_EQ(Detail(), "cannot send the frame: " + OsText(EIO));
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), EIO);
}

}  // namespace
}  // namespace talvex::test
