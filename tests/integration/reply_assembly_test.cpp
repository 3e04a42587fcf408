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
    controller.Peer().Run(Script().Exchange(Hex("05 00 47 35 36"), Hex("08 01 10 0A 0B 0C 73 BC")));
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
#endif

}  // namespace
}  // namespace talvex::test
