// How the library collects a reply from the bytes as they arrive.
#include <gtest/gtest.h>

#include <chrono>

#include "Talvex.h"
#include "controller.h"
#include "frames.h"
#include "out_params.h"
#include "stopwatch.h"

namespace talvex::test {
namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

const Bytes kChannelRequest = Hex("05 00 43 11 70");
const Bytes kIdentityRequest = Hex("05 00 47 35 36");

class ReplyAssembly : public ::testing::TestWithParam<Medium> {};

TEST_P(ReplyAssembly, ReplyArrivingInTwoPartsCompletes)
{
    struct Split {
        const char* name;
        Bytes data;
        std::size_t firstCount;
    };
    const Split splits[] = {
        {"after_the_length_byte", Hex("11 22 33"), 1},
        {"between_the_crc_bytes", Hex("11 22 33"), 7},
        {"in_the_middle_of_125_data_bytes", Sequence(0x80, 125), 65},
    };
    Controller controller(GetParam());
    const int handle = controller.OpenAnswered();
    for (const Split& split : splits) {
        SCOPED_TRACE(split.name);
        controller.Peer().Run(Script()
                                  .Expect(kChannelRequest)
                                  .SendSplit(Reply(0x01, 0x00, split.data), split.firstCount, 5ms));
        unsigned char address = 0x00;
        unsigned char data[TALVEX_CHANNEL_DATA_SIZE] = {};
        unsigned char length = 0;
        unsigned char code = kUnwritten;
        unsigned char flags = kUnwritten;
        EXPECT_EQ(GetChannelMessage(&address, data, &length, &code, &flags, handle), RESULT_OK);
        EXPECT_EQ(Bytes(data, data + length), split.data);
        EXPECT_EQ(controller.Peer().Finish(), "");
    }
}

// Converters and USB adapters packetize on timers of their own: a reply of
// fixed length may come in pieces.
TEST_P(ReplyAssembly, IdentityReplySplitOverTwoReadsIsFound)
{
    Controller controller(GetParam());
    const int handle = controller.OpenAnswered();
    controller.Peer().Run(Script()
                              .Expect(kIdentityRequest)
                              .SendSplit(Reply(0x01, 0x00, {0x0A, 0x0B, 0x0C}), 3, 50ms));
    OutParams outs;
    EXPECT_EQ(GetControllerInfo(outs.Addr(), outs.Byte("InfoByte1"), outs.Byte("InfoByte2"),
                                outs.Byte("InfoByte3"), outs.Flags(), handle),
              RESULT_OK);
    EXPECT_EQ(outs.Shown().at("InfoByte1"), "0A");
    EXPECT_EQ(outs.Shown().at("InfoByte3"), "0C");
    EXPECT_EQ(controller.Peer().Finish(), "");
}

INSTANTIATE_TEST_SUITE_P(Media,
                         ReplyAssembly,
                         ::testing::ValuesIn(kMedia),
                         [](const ::testing::TestParamInfo<Medium>& info) {
                             return MediumName(info.param);
                         });

#ifndef _WIN32  // over a pseudo-terminal only (controller.h)
// The identity reply must carry status 0x00 whole: a frame with only a flag
// set is skipped like noise until the 3 s limit, never reported as a status.
TEST(FixedLengthReply, FlaggedIdentityReplyIsNeverAccepted)
{
    Controller controller(Medium::kPty);
    const int handle = controller.OpenAnswered();
    controller.Peer().Run(Script().Exchange(kIdentityRequest, Hex("08 01 10 0A 0B 0C 73 BC")));
    OutParams outs;
    const Stopwatch stopwatch;
    EXPECT_EQ(GetControllerInfo(outs.Addr(), outs.Byte("InfoByte1"), outs.Byte("InfoByte2"),
                                outs.Byte("InfoByte3"), outs.Flags(), handle),
              ERR_COMM);
    const auto elapsed = stopwatch.Elapsed();
    EXPECT_GE(elapsed, 2700ms);
    EXPECT_LT(elapsed, 6s);
    EXPECT_EQ(outs.Changed(), std::vector<std::string>{});
    EXPECT_EQ(controller.Peer().Finish(), "");
}

// Bytes not yet received are not zeros: this head of a frame, whose CRC would
// check were the rest zeros, opens nothing.
TEST(FixedLengthReply, ProbeAnsweredByAFrameHeadThenSilenceOpensNothing)
{
    Controller controller(Medium::kPty);
    controller.Peer().Run(Script().Exchange(kIdentityRequest, Hex("08 01 00 29 E6")));
    unsigned char address = 0x00;
    int handle = 7;
    EXPECT_EQ(controller.Open(&address, &handle), ERR_COMM);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, 0x00);
    EXPECT_EQ(controller.Peer().Finish(), "");
}
#endif

}  // namespace
}  // namespace talvex::test
