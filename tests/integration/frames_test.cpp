// The test's own frame builder against frames written out by hand, so that
// a wrong CRC in the builder cannot hide the same fault in the library.
#include <gtest/gtest.h>

#include "frames.h"

namespace talvex::test {
namespace {

TEST(FrameBuilder, MatchesFramesWrittenOutByHand)
{
    EXPECT_EQ(Crc16({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x6F91);
    EXPECT_EQ(Request(0x00, 'G'), Hex("05 00 47 35 36"));
    EXPECT_EQ(Request(0xFF, 'G'), Hex("05 FF 47 F5 C9"));
    EXPECT_EQ(Request(0x00, 'q', Hex("01 02 03 04 05 12 34 08 AA")),
              Hex("0E 00 71 01 02 03 04 05 12 34 08 AA 37 92"));
    EXPECT_EQ(Reply(0x01, 0x00, Hex("0A 0B 0C")), Hex("08 01 00 0A 0B 0C D2 7F"));
    EXPECT_EQ(Reply(0x01, 0x50), Hex("05 01 50 D3 4B"));
    EXPECT_EQ(Crc16(Hex("0E 01 00 34 12 05 FF 00 01 00 80 7F 40 B6")), 0);
}

}  // namespace
}  // namespace talvex::test
