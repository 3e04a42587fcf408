// What the tools make of single frames: names, CRC checks and the fields of
// replies, for frames whose bytes and meaning are known.
#include "common/frame_description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace talvex::tools {
namespace {

using ByteString = std::vector<std::uint8_t>;

// "name value" words of every field, as the spy prints them.
std::string FieldsText(const FrameDescription& d)
{
    // Qualified because the helper's own name hides the two-argument function of the enclosing
    // namespace.
    return tools::FieldsText(d.fields, ", ");
}

// A reply does not name its command, so each case carries the request as well. An empty request
// stands for a frame that came unasked.
struct ReplyCase {
    const char* name;
    ByteString request;
    ByteString reply;
    const char* described;
    const char* fields;
    bool crcOk;
};

// The first byte of every frame is its full length, so it must change with the data. Two-byte
// numbers come low byte first: in the statistics row 34 12 is 0x1234 = 4660 and the 05 after it is
// value8. A status such as 0x25 leaves the data undecoded, while 0x04 on an EAS message does not.
// The bad_crc row differs from identity in its last byte alone, 7E for 7F, and still gets its
// fields.
const ReplyCase kReplies[] = {
    {"identity",
     {0x05, 0x00, 0x47, 0x35, 0x36},
     {0x08, 0x01, 0x00, 0x0A, 0x0B, 0x0C, 0xD2, 0x7F},
     "reply to identity",
     "info 0A 0B 0C",
     true},
    {"mode",
     {0x06, 0x00, 0x4D, 0x01, 0x2C, 0xAF},
     {0x06, 0x01, 0x00, 0x02, 0x75, 0x31},
     "reply to mode",
     "mode 2",
     true},
    {"reader",
     {0x05, 0x00, 0x5A, 0x51, 0xFD},
     {0x06, 0x01, 0x00, 0x80, 0x6F, 0x96},
     "reply to reader connection",
     "reader connected",
     true},
    {"status_code_keeps_the_data_raw",
     {0x06, 0x00, 0x4E, 0x01, 0x44, 0x85},
     {0x06, 0x01, 0x25, 0x03, 0x77, 0x7D},
     "reply to infrared direction",
     "data 03",
     true},
    {"configuration",
     {0x05, 0x00, 0x52, 0x19, 0x71},
     {0x0C, 0x01, 0x00, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x53, 0xC7},
     "reply to get configuration",
     "config 10 11 12 13 14 15 16",
     true},
    {"tag_message",
     {0x05, 0x00, 0x43, 0x11, 0x70},
     {0x0E, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x02, 0xAA, 0xBB, 0x60, 0xB8},
     "reply to channel or tag message",
     "head 01 02 03 04 05 06, flag 2, tag AA BB",
     true},
    {"eas_message_with_a_status",
     {0x05, 0x00, 0x4C, 0xE6, 0x88},
     {0x08, 0x01, 0x04, 0x11, 0x22, 0x33, 0x52, 0x9C},
     "reply to EAS message",
     "eas 11 22 33",
     true},
    {"statistics",
     {0x05, 0x00, 0x74, 0x2D, 0x35},
     {0x0E, 0x01, 0x00, 0x34, 0x12, 0x05, 0xFF, 0x00, 0x01, 0x00, 0x80, 0x7F, 0x40, 0xB6},
     "reply to statistics",
     "stat1 value16=4660 value8=5, stat2 value16=255 value8=1, stat3 value16=32768 value8=127",
     true},
    {"read_parameters",
     {0x05, 0x00, 0x69, 0x49, 0xFE},
     {0x0E, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x12, 0x34, 0x08, 0xAA, 0x1D, 0xC4},
     "reply to get read parameters",
     "params 01 02 03 04 05, pair 12 34, bit_length 8, bits AA",
     true},
    {"work_style",
     {0x05, 0x00, 0x67, 0x37, 0x17},
     {0x07, 0x01, 0x00, 0xA1, 0xB2, 0x51, 0x3C},
     "reply to get EAS work style",
     "eas_style A1 B2",
     true},
    {"inventory_reply_has_no_rules",
     {0x06, 0x00, 0x72, 0x01, 0x46, 0x9A},
     {0x05, 0x01, 0x00, 0x56, 0x19},
     "reply to alarm rules or inventory",
     "",
     true},
    {"bad_crc",
     {0x05, 0x00, 0x47, 0x35, 0x36},
     {0x08, 0x01, 0x00, 0x0A, 0x0B, 0x0C, 0xD2, 0x7E},
     "reply to identity",
     "info 0A 0B 0C",
     false},
    {"unasked_active_message",
     {},
     {0x0C, 0x01, 0x43, 0x01, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
     "active tag message",
     "head 01 01 01 00 00 01, flag 0",
     false},
};

class DescribesReply : public testing::TestWithParam<ReplyCase> {};

// Describes the reply in the light of its request. The same kind of bytes means different things
// after different commands, for example "mode 2" in one row and "reader connected" in another.
TEST_P(DescribesReply, ByTheRequestItAnswers)
{
    const ReplyCase& c = GetParam();
    const FrameDescription d = DescribeReply(c.reply, c.request);
    EXPECT_EQ(d.name, c.described);
    EXPECT_EQ(FieldsText(d), c.fields);
    EXPECT_EQ(d.crcOk, c.crcOk);
    // Holds for the whole table because every reply has 0x01 as its second byte; a new row needs
    // the same address.
    EXPECT_EQ(d.address, 0x01);
}

// The row's name becomes the test's suffix, so it must be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Replies,
                         DescribesReply,
                         testing::ValuesIn(kReplies),
                         [](const testing::TestParamInfo<ReplyCase>& info) {
                             return info.param.name;
                         });

TEST(DescribesCommand, NameCrcAndDataLength)
{
    // Addressed to 0xFF, where the table's identity request uses 0x00. The checksum bytes differ
    // as well, since the address is covered by the CRC.
    const FrameDescription identity = DescribeCommand(ByteString{0x05, 0xFF, 0x47, 0xF5, 0xC9});
    EXPECT_EQ(identity.name, "identity");
    EXPECT_TRUE(identity.crcOk);
    EXPECT_EQ(identity.address, 0xFF);
    EXPECT_EQ(identity.note, "");

    // A wrong checksum clears crcOk but does not stop the frame from being named.
    const FrameDescription relay = DescribeCommand(ByteString{0x06, 0x00, 0x4F, 0x01, 0x9C, 0x9D});
    EXPECT_EQ(relay.name, "relay");
    EXPECT_FALSE(relay.crcOk);

    // The code of an unknown command goes into the name in hex, and command stays empty. Callers
    // must therefore test the optional before using it.
    const FrameDescription unknown = DescribeCommand(ByteString{0x05, 0x00, 0x33, 0x00, 0x00});
    EXPECT_EQ(unknown.name, "unknown command 0x33");
    EXPECT_FALSE(unknown.command.has_value());
}

}  // namespace
}  // namespace talvex::tools
