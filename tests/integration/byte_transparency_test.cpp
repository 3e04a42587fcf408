// Every byte value crosses the link unchanged in both directions: no echo,
// no CR/LF translation, no XON/XOFF, no parity marks, no null stripping.
#include <gtest/gtest.h>

#include "Talvex.h"
#include "controller.h"
#include "frames.h"

namespace talvex::test {
namespace {

class ByteTransparency : public ::testing::TestWithParam<Medium> {};

TEST_P(ByteTransparency, EveryByteValueCrossesUnchanged)
{
    Controller controller(GetParam());
    const int handle = controller.OpenAnswered();

    // Replies: 0x00..0xF9, then 0xFA..0xFF and on from 0x00.
    for (const Bytes& data : {Sequence(0x00, 250), Sequence(0xFA, 250)}) {
        controller.Peer().Run(Script().Exchange(Hex("05 00 43 11 70"), Reply(0x01, 0x00, data)));
        unsigned char address = 0x00;
        unsigned char received[TALVEX_CHANNEL_DATA_SIZE] = {};
        unsigned char length = 0;
        unsigned char code = 0;
        unsigned char flags = 0;
        EXPECT_EQ(GetChannelMessage(&address, received, &length, &code, &flags, handle), RESULT_OK);
        EXPECT_EQ(Bytes(received, received + length), data);
        EXPECT_EQ(controller.Peer().Finish(), "");
    }

    // Requests: a document of 0x00..0xB4, then alarm rules from 0xB5 on.
    unsigned short docNum = 0x0D0A;
    Bytes document = Sequence(0x00, TALVEX_MAX_DOC_LEN);
    controller.Peer().Run(Script().Exchange(
        Request(0x00, 'd', Concat({Hex("00 0A 0D B5"), document})), Reply(0x01, 0x00)));
    unsigned char address = 0x00;
    unsigned char flags = 0;
    EXPECT_EQ(SetDocAndNum(&address, &docNum, TALVEX_MAX_DOC_LEN, document.data(), &flags, handle),
              RESULT_OK);
    EXPECT_EQ(controller.Peer().Finish(), "");

    Bytes rule1 = Sequence(0xB5, TALVEX_ALARM_RULE_SIZE);
    Bytes rule2 = Sequence(0xF3, TALVEX_ALARM_RULE_SIZE);
    controller.Peer().Run(Script().Exchange(Request(0x00, 'f', Concat({Hex("11"), rule1, rule2})),
                                            Reply(0x01, 0x00)));
    address = 0x00;
    EXPECT_EQ(SetEASAlarmRules(&address, 0x11, rule1.data(), rule2.data(), &flags, handle),
              RESULT_OK);
    EXPECT_EQ(controller.Peer().Finish(), "");
}

INSTANTIATE_TEST_SUITE_P(Media,
                         ByteTransparency,
                         ::testing::ValuesIn(kMedia),
                         [](const ::testing::TestParamInfo<Medium>& info) {
                             return MediumName(info.param);
                         });

}  // namespace
}  // namespace talvex::test
