// Both reply assemblies on both media: completion, chunking, noise, time
// limits, the overflow guard, a wrapping tick and a medium that goes away.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <tuple>

#include "fake_test.h"
#include "link/net_link.h"
#include "link/protocol.h"
#include "link/reply_assembly.h"
#include "link/serial_link.h"

namespace talvex::test {
namespace {

// Feeds scripted bytes to the two reply assemblies and checks what they accept and when they give
// up, over a serial and a network link alike. A test connects link_ straight through the link
// layer, queues chunks with delays on the peer, runs an assembly and looks at the result, the
// receive buffer, the virtual time spent or the logged reads. Connect must come first, because it
// chooses the peer that is scripted afterwards and clears the log. The media differ in how long
// one pass may block, which widens the accepted time window.
struct Medium {
    const char* name;
    bool serial;
    // The longest pass of the assembly loop: an empty read, a readiness wait.
    std::uint32_t passMs;
    friend void PrintTo(const Medium& row, std::ostream* out) { *out << row.name; }
};
// 310 ms is what an empty 60-byte serial read takes under the link's timeouts; 1000 ms is the
// network's wait for something to receive.
constexpr Medium kSerial{"serial", true, 310};
constexpr Medium kNet{"net", false, 1000};

// The reply length asked for: by length byte (ReceiveReply) or fixed (ReceiveFixedReply).
constexpr int kByLengthByte = link::kByLengthByte;
constexpr int kIdentity = link::kIdentityReplyLength;
constexpr int kMode = link::kModeReplyLength;

class AssemblyTest : public FakeTest {
protected:
    // The peer is named before the open so that there is something to connect to. A failing ASSERT
    // ends just this function, not the test that called it.
    void Connect(const Medium& medium)
    {
        medium_ = medium;
        if (medium.serial) {
            fake::ComPort(1);
            ASSERT_TRUE(link::OpenSerialLink(link_, 1));
        } else {
            fake::NetPeer(kPeerAddress, kPeerPort);
            ASSERT_TRUE(link::OpenNetLink(link_, kPeerPort, kPeerAddress));
        }
        fake::ClearLog();
    }

    fake::Endpoint& Peer()
    {
        return medium_.serial ? fake::ComPort(1) : fake::NetPeer(kPeerAddress, kPeerPort);
    }

    int Receive(int length)
    {
        return length == kByLengthByte ? link::ReceiveReply(link_)
                                       : link::ReceiveFixedReply(link_, length);
    }

    // Runs one assembly; returns its result and how long it took on the virtual clock.
    std::pair<int, std::uint32_t> TimedReceive(int length)
    {
        // Drops bytes left by an earlier run, which would otherwise count as the start of this
        // reply.
        link::ClearReceive(link_);
        const std::uint32_t start = fake::Now();
        const int result = Receive(length);
        // Unsigned subtraction, so the duration stays right when the tick wraps during the run.
        return {result, fake::Now() - start};
    }

    Bytes Received() const
    {
        return Bytes(link_.receiveBuffer, link_.receiveBuffer + link_.receiveCount);
    }

    long Reads() const { return CountOf(medium_.serial ? "SerialRead 60" : "SocketReceive 300"); }

    link::Link link_{};
    Medium medium_ = kSerial;
};

// ---- What completes and what does not ---------------------------------------

struct AssemblyCase {
    const char* name;
    int length;
    int result;
    fake::Script script;
    Bytes reply;  // in the receive buffer on success
    friend void PrintTo(const AssemblyCase& row, std::ostream* out) { *out << row.name; }
};

// These frames of 5, 8, 6 and 100 bytes must be defined before the table: objects at namespace
// scope in one file are initialised in the order they appear, and the rows are built from them.
const Bytes kShortReply = Reply(0x01, 0x00);
const Bytes kIdentityReply = IdentityReply();
const Bytes kModeReply = Reply(0x01, 0x00, {0x02});
const Bytes kLongReply = Reply(0x01, 0x00, Bytes(95, 0x33));

// By length byte, a reply is complete when the count held equals its first byte and is at least 4:
// a 5-byte frame completes, but with 99 behind it six bytes are held and it never does. By fixed
// length, the bytes held are searched for a frame, so noise before it and bytes after it do no
// harm. A candidate with a status other than 0 or a bad CRC is passed over. In 11 08 22 08 01 00,
// the first 08 poses as a length byte, yet the real frame starts at the second.
const AssemblyCase kAssemblyCases[] = {
    {"whole_reply_in_one_chunk", kByLengthByte, 0, {fake::Data(kShortReply)}, kShortReply},
    {"reply_in_two_chunks",
     kByLengthByte,
     0,
     {fake::Data(Slice(kShortReply, 0, 2)), fake::Data(Slice(kShortReply, 2, 3), 50)},
     kShortReply},
    {"length_byte_4_completes_at_4_bytes",
     kByLengthByte,
     0,
     {fake::Data(Hex("04 01 00 00"))},
     Hex("04 01 00 00")},
    {"reply_longer_than_a_serial_chunk", kByLengthByte, 0, {fake::Data(kLongReply)}, kLongReply},
    {"length_byte_0_never_completes", kByLengthByte, 48, {fake::Data(Hex("00 01 00 00 00"))}, {}},
    {"length_byte_1_never_completes", kByLengthByte, 48, {fake::Data(Hex("01"))}, {}},
    {"length_byte_2_never_completes", kByLengthByte, 48, {fake::Data(Hex("02 01"))}, {}},
    {"length_byte_3_never_completes", kByLengthByte, 48, {fake::Data(Hex("03 01 00"))}, {}},
    {"stray_byte_after_the_reply",
     kByLengthByte,
     48,
     {fake::Data(Concat({kShortReply, Hex("99")}))},
     {}},
    {"length_byte_then_silence", kByLengthByte, 48, {fake::Data(Hex("05"))}, {}},
    {"nothing_by_length_byte", kByLengthByte, 48, {}, {}},
    {"identity_after_three_noise_bytes",
     kIdentity,
     0,
     {fake::Data(Concat({Hex("11 22 33"), kIdentityReply}))},
     kIdentityReply},
    {"identity_followed_by_more_bytes",
     kIdentity,
     0,
     {fake::Data(Concat({kIdentityReply, Hex("44 55")}))},
     kIdentityReply},
    {"identity_after_noise_in_an_earlier_chunk",
     kIdentity,
     0,
     {fake::Data(Hex("11 22")), fake::Data(kIdentityReply, 50)},
     kIdentityReply},
    {"identity_with_a_flag_nibble_is_skipped",
     kIdentity,
     48,
     {fake::Data(Reply(0x01, 0x10, {0x0A, 0x0B, 0x0C}))},
     {}},
    {"identity_with_an_error_status_is_skipped",
     kIdentity,
     48,
     {fake::Data(Reply(0x01, 0x03, {0x0A, 0x0B, 0x0C}))},
     {}},
    {"identity_split_over_two_chunks_is_found",
     kIdentity,
     0,
     {fake::Data(Slice(kIdentityReply, 0, 4)), fake::Data(Slice(kIdentityReply, 4, 4), 50)},
     kIdentityReply},
    {"identity_split_3_and_5",
     kIdentity,
     0,
     {fake::Data(Slice(kIdentityReply, 0, 3)), fake::Data(Slice(kIdentityReply, 3, 5), 50)},
     kIdentityReply},
    {"identity_split_after_its_length_byte",
     kIdentity,
     0,
     {fake::Data(Slice(kIdentityReply, 0, 1)), fake::Data(Slice(kIdentityReply, 1, 7), 50)},
     kIdentityReply},
    {"identity_in_three_chunks",
     kIdentity,
     0,
     {fake::Data(Slice(kIdentityReply, 0, 2)), fake::Data(Slice(kIdentityReply, 2, 4), 50),
      fake::Data(Slice(kIdentityReply, 6, 2), 50)},
     kIdentityReply},
    {"noise_then_identity_split",
     kIdentity,
     0,
     {fake::Data(Concat({Hex("11 08 22"), Slice(kIdentityReply, 0, 3)})),
      fake::Data(Slice(kIdentityReply, 3, 5), 50)},
     kIdentityReply},
    // Its CRC would check were the missing bytes zeros.
    {"identity_head_then_silence", kIdentity, 48, {fake::Data(Hex("08 01 00 29 E6"))}, {}},
    {"identity_split_with_a_flag_nibble_is_skipped",
     kIdentity,
     48,
     {fake::Data(Slice(Reply(0x01, 0x10, {0x0A, 0x0B, 0x0C}), 0, 3)),
      fake::Data(Slice(Reply(0x01, 0x10, {0x0A, 0x0B, 0x0C}), 3, 5), 50)},
     {}},
    {"identity_split_with_a_bad_crc_is_dropped_once_whole",
     kIdentity,
     0,
     {fake::Data(Slice(WithBitFlipped(kIdentityReply, 7, 0), 0, 4)),
      fake::Data(Concat({Slice(WithBitFlipped(kIdentityReply, 7, 0), 4, 4), kIdentityReply}), 50)},
     kIdentityReply},
    {"mode_split_over_two_chunks",
     kMode,
     0,
     {fake::Data(Slice(kModeReply, 0, 2)), fake::Data(Slice(kModeReply, 2, 4), 50)},
     kModeReply},
    {"mode_reply_found", kMode, 0, {fake::Data(kModeReply)}, kModeReply},
    {"mode_reply_with_a_bad_crc_is_dropped",
     kMode,
     48,
     {fake::Data(WithBitFlipped(kModeReply, 5, 0))},
     {}},
    {"length_0_matches_no_frame", 0, 48, {fake::Data(kShortReply)}, {}},
    {"nothing_of_fixed_length", kIdentity, 48, {}, {}},
};

class AssemblyCaseTest : public AssemblyTest,
                         public ::testing::WithParamInterface<std::tuple<AssemblyCase, Medium>> {};

TEST_P(AssemblyCaseTest, AssemblesOrGivesUp)
{
    const auto& [row, medium] = GetParam();
    Connect(medium);
    Peer().Arrive(row.script);
    EXPECT_EQ(Receive(row.length), row.result);
    if (row.result == RESULT_OK) {
        EXPECT_EQ(Received(), row.reply);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         AssemblyCaseTest,
                         ::testing::Combine(::testing::ValuesIn(kAssemblyCases),
                                            ::testing::Values(kSerial, kNet)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).name) + "_" +
                                    std::get<0>(info.param).name;
                         });

// ---- Time limits, guard and a medium that goes away -------------------------

class AssemblyLimitTest : public AssemblyTest, public ::testing::WithParamInterface<Medium> {
protected:
    void SetUp() override
    {
        // The base SetUp resets the fake, so it has to run before the link is opened.
        AssemblyTest::SetUp();
        Connect(GetParam());
    }

    // A limit struck between passes: after it, but within one pass more.
    void ExpectEndedByLimit(std::pair<int, std::uint32_t> outcome, std::uint32_t limitMs)
    {
        EXPECT_EQ(outcome.first, ERR_COMM);
        EXPECT_GT(outcome.second, limitMs);
        // A pass begun just before the limit runs to its end first: up to 310 ms more on serial,
        // 1000 ms on the network, plus 10 ms of slack.
        EXPECT_LE(outcome.second, limitMs + GetParam().passMs + 10);
    }

    // The first byte comes at once and the others 400 ms apart: with a count of 12 the last one
    // arrives at 4400 ms.
    static fake::Script Trickle(std::uint8_t first, int count)
    {
        fake::Script script{fake::Data({first})};
        for (int i = 1; i < count; ++i) {
            script.push_back(fake::Data({0x11}, 400));
        }
        return script;
    }
};

TEST_P(AssemblyLimitTest, NoByteEndsAfterTheNoByteLimit)
{
    ExpectEndedByLimit(TimedReceive(kByLengthByte), link::kNoByteLimitMs);
    ExpectEndedByLimit(TimedReceive(kIdentity), link::kNoByteLimitMs);
}

TEST_P(AssemblyLimitTest, TrickleEndsAtTheTotalLimit)
{
    // 0xFF announces 255 bytes and only 12 come, so the reply never completes; as bytes do arrive,
    // the no-byte limit is not the one that ends it.
    Peer().Arrive(Trickle(0xFF, 12));
    ExpectEndedByLimit(TimedReceive(kByLengthByte), link::kReplyTotalLimitMs);

    // The first run may stop before the whole trickle is read; the rest must not reach the second
    // run.
    Peer().Input().Clear();
    Peer().Arrive(Trickle(0x11, 12));
    ExpectEndedByLimit(TimedReceive(kIdentity), link::kFixedReplyTotalLimitMs);
}

TEST_P(AssemblyLimitTest, FixedLengthFrameThatNeverCompletesEndsAtTheTotalLimit)
{
    Peer().Arrive({fake::Data(Slice(kIdentityReply, 0, 5))});
    ExpectEndedByLimit(TimedReceive(kIdentity), link::kFixedReplyTotalLimitMs);
}

TEST_P(AssemblyLimitTest, OverflowGuardEndsBeforeAnyLimit)
{
    // Serial: five full reads hold 300 bytes, the sixth read brings none and
    // the guard strikes. Network: the second receive finds 300 held.
    const std::size_t sent = GetParam().serial ? 300 : 600;
    // The first byte asks for 255. Serial reads bring the count to 60, 120, 180, 240 and 300, and
    // a network receive goes to 300 at once, so both step over 255 and the reply cannot complete.
    Peer().Arrive({fake::Data(Concat({Hex("FF"), Bytes(sent - 1, 0x00)}))});
    const auto [result, elapsed] = TimedReceive(kByLengthByte);
    EXPECT_EQ(result, ERR_COMM);
    EXPECT_LT(elapsed, link::kNoByteLimitMs);
}

TEST_P(AssemblyLimitTest, TickWrapChangesNoLimit)
{
    // The tick wraps 101 ms into the run and the reply comes at 500 ms, when the tick reads 399,
    // so only elapsed time and not the raw tick can be held against a limit.
    fake::SetTick(0xFFFFFFFF - 100);
    Peer().Arrive({fake::Data(kShortReply, 500)});
    EXPECT_EQ(TimedReceive(kByLengthByte).first, RESULT_OK);
    EXPECT_EQ(Received(), kShortReply);

    fake::SetTick(0xFFFFFFFF - 100);
    ExpectEndedByLimit(TimedReceive(kByLengthByte), link::kNoByteLimitMs);
    // Here the wrap falls in the middle of the trickle, between the bytes at 1200 and 1600 ms.
    fake::SetTick(0xFFFFFFFF - 1500);
    Peer().Arrive(Trickle(0xFF, 12));
    ExpectEndedByLimit(TimedReceive(kByLengthByte), link::kReplyTotalLimitMs);
}

TEST_P(AssemblyLimitTest, MediumGoneEndsAtOnce)
{
    for (const int length : {kByLengthByte, kIdentity}) {
        SCOPED_TRACE(length == kByLengthByte ? "by length byte" : "of fixed length");
        Peer().Input().Clear();
        Peer().Arrive({fake::Data(Hex("05 01")), fake::HangUp(50)});
        fake::ClearLog();
        const auto [result, elapsed] = TimedReceive(length);
        EXPECT_EQ(result, ERR_COMM);
        EXPECT_LE(elapsed, 50U + 10U) << "no spin to the time limit";
        // One read takes the two bytes and the next meets the hang-up; more would mean polling a
        // medium that is gone.
        EXPECT_EQ(Reads(), 2);
    }
}

TEST_P(AssemblyLimitTest, FailingReadsWaitForTheLimit)
{
    // A read that fails is not a medium that is gone: the assembly goes on until the no-byte
    // limit. The network needs a byte waiting, or its readiness wait would time out and
    // SocketReceive would not be called.
    if (GetParam().serial) {
        fake::Results("SerialRead").Always(platform::kReadFailed);
    } else {
        Peer().Arrive({fake::Data(Hex("05"))});
        fake::Results("SocketReceive").Always(-1);
    }
    const auto [result, elapsed] = TimedReceive(kByLengthByte);
    EXPECT_EQ(result, ERR_COMM);
    EXPECT_GT(elapsed, link::kNoByteLimitMs);
}

TEST_P(AssemblyLimitTest, ReadsInChunksOfTheMedium)
{
    Peer().Arrive({fake::Data(kShortReply)});
    ASSERT_EQ(Receive(kByLengthByte), RESULT_OK);
    // The size asked for is the medium's chunk, not the 5 bytes of the reply, and one read
    // suffices; only the network waits for data beforehand.
    if (GetParam().serial) {
        EXPECT_EQ(fake::LogTexts(), std::vector<std::string>{"SerialRead 60"});
    } else {
        EXPECT_EQ(fake::LogTexts(),
                  (std::vector<std::string>{"SocketReceiveWithin 1000", "SocketReceive 300"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Media,
                         AssemblyLimitTest,
                         ::testing::Values(kSerial, kNet),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvex::test
