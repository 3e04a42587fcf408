/*
 * Splits the data of a reply into named fields. AddReplyFields gets the layout for the command
 * from LayoutFor, checks the length against it, and only then calls the layout's reader, which
 * appends to the description. Readers may index the data unchecked up to the layout's least
 * length, so that number must cover the bytes they take for granted. Data of a wrong length is
 * kept whole in one field, with a note.
 */
#include "common/reply_fields.h"

#include <cstdio>

#include "command_bytes.h"
#include "frame_layout.h"

namespace talvex::tools {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kTagHeadSize = 6;
constexpr std::size_t kAlarmRuleSize = 62;
constexpr std::uint8_t kReaderConnectedBit = 0x80;
// No reply carries more data than its one length byte leaves room for.
constexpr std::size_t kMostData = 255 - protocol::kFrameOverhead;

void Number(FrameDescription& d, std::string name, unsigned long value)
{
    d.fields.push_back({std::move(name), FrameField::Kind::kNumber, value, {}, {}});
}

void Text(FrameDescription& d, std::string name, std::string text)
{
    d.fields.push_back({std::move(name), FrameField::Kind::kText, 0, {}, std::move(text)});
}

// Year - 2000, month, day, hour, minute, second, shown as they stand,
// whether or not they make a date.
std::string ClockText(Bytes clock)
{
    // Room for the longest result: bytes of 255 throughout give 2255-255-255 255:255:255, 24
    // characters and the terminating zero.
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 2000U + clock[0], clock[1],
                  clock[2], clock[3], clock[4], clock[5]);
    return text;
}

void Statistics(FrameDescription& d, Bytes data)
{
    // Three bytes a record, so the last one, named stat3, starts at byte 6.
    for (std::size_t record = 0; record < 3; ++record) {
        const Bytes r = data.subspan(record * 3, 3);
        const std::string name = "stat" + std::to_string(record + 1);
        // Low byte first: 0x34 0x12 gives 0x1234, which is 4660.
        Number(d, name + ".value16", r[0] | (r[1] << 8));
        Number(d, name + ".value8", r[2]);
    }
}

void ReadParameters(FrameDescription& d, Bytes data)
{
    // Five bytes, a pair, the bit length at byte 7, and the rest from byte 8. At the least length
    // of 8 the rest is empty, and its field is still added.
    AddBytesField(d, "params", data.subspan(0, 5));
    AddBytesField(d, "pair", data.subspan(5, 2));
    Number(d, "bit_length", data[7]);
    AddBytesField(d, "bits", data.subspan(8));
}

void AlarmRules(FrameDescription& d, Bytes data)
{
    // Byte 0, then the rules at bytes 1 to 62 and 63 to 124, 125 bytes in all.
    Number(d, "rule_param", data[0]);
    AddBytesField(d, "rule1", data.subspan(1, kAlarmRuleSize));
    AddBytesField(d, "rule2", data.subspan(1 + kAlarmRuleSize, kAlarmRuleSize));
}

// A 6-byte head, a flag byte, and when the flag is not 0 the tag data.
void TagMessage(FrameDescription& d, Bytes data)
{
    // Too short for a flag: up to 6 bytes become one field, and an empty reply, which the layout
    // allows, adds nothing.
    if (data.size() <= kTagHeadSize) {
        if (!data.empty()) {
            AddBytesField(d, "data", data);
        }
        return;
    }
    AddBytesField(d, "head", data.subspan(0, kTagHeadSize));
    Number(d, "flag", data[kTagHeadSize]);
    if (data[kTagHeadSize] != 0 && data.size() > kTagHeadSize + 1) {
        AddBytesField(d, "tag", data.subspan(kTagHeadSize + 1));
    }
}

// The layout of the data of a reply: how many bytes it takes at least, how
// many at most, and how to read them.
struct Layout {
    std::size_t least;
    std::size_t most;
    // nullptr where no reply data is expected; both lengths are then 0.
    void (*read)(FrameDescription&, Bytes);
};

// Equal least and most lengths demand an exact size. The lambdas must capture nothing, or they
// would not convert to the function pointer in Layout.
Layout LayoutFor(std::uint8_t command, Bytes requestData)
{
    switch (command) {
        case protocol::kCmdIdentity:
            return {3, 3, [](FrameDescription& d, Bytes b) { AddBytesField(d, "info", b); }};
        case protocol::kCmdMode:
            return {1, 1, [](FrameDescription& d, Bytes b) { Number(d, "mode", b[0]); }};
        case protocol::kCmdIrDirection:
            return {1, 1, [](FrameDescription& d, Bytes b) { Number(d, "ir_direction", b[0]); }};
        case protocol::kCmdReaderStatus:
            return {1, 1, [](FrameDescription& d, Bytes b) {
                        // Only the top bit decides: 0x81 is connected, 0x01 is not.
                        Text(d, "reader",
                             (b[0] & kReaderConnectedBit) != 0 ? "connected" : "not connected");
                    }};
        case protocol::kCmdClock:
            return {6, 6, [](FrameDescription& d, Bytes b) { Text(d, "clock", ClockText(b)); }};
        case protocol::kCmdGetConfig:
            return {7, 7, [](FrameDescription& d, Bytes b) { AddBytesField(d, "config", b); }};
        case protocol::kCmdGetMessage:
            return {0, kMostData, TagMessage};
        case protocol::kCmdGetEasMessage:
            return {0, kMostData, [](FrameDescription& d, Bytes b) {
                        if (!b.empty()) {
                            AddBytesField(d, "eas", b);
                        }
                    }};
        case protocol::kCmdStatistics:
            return {9, 9, Statistics};
        case protocol::kCmdGetReadParams:
            return {8, kMostData, ReadParameters};
        case protocol::kCmdGetWorkParams:
            return {4, 4, [](FrameDescription& d, Bytes b) { AddBytesField(d, "work_params", b); }};
        case protocol::kCmdGetEasStyle:
            return {2, 2, [](FrameDescription& d, Bytes b) { AddBytesField(d, "eas_style", b); }};
        case protocol::kCmdRulesOrInventory:
            // The request tells two uses of this command apart: sent without data it is answered
            // with the rules, while after a request with data any reply data gets a note.
            if (requestData.empty()) {
                return {1 + 2 * kAlarmRuleSize, 1 + 2 * kAlarmRuleSize, AlarmRules};
            }
            return {0, 0, nullptr};
        default:
            return {0, 0, nullptr};
    }
}

}  // namespace

void AddBytesField(FrameDescription& d, std::string name, Bytes bytes)
{
    d.fields.push_back(
        {std::move(name), FrameField::Kind::kBytes, 0, {bytes.begin(), bytes.end()}, {}});
}

void AddReplyFields(std::uint8_t command, Bytes requestData, Bytes data, FrameDescription& d)
{
    const Layout layout = LayoutFor(command, requestData);
    if (data.size() < layout.least || data.size() > layout.most) {
        // Five clock bytes give "5 data bytes, the layout has 6"; seven for the read parameters
        // give "7 data bytes, the layout has 8 or more".
        d.note = std::to_string(data.size()) + " data bytes, the layout has " +
                 std::to_string(layout.least) + (layout.most > layout.least ? " or more" : "");
        if (!data.empty()) {
            AddBytesField(d, "data", data);
        }
        return;
    }
    if (layout.read != nullptr) {
        layout.read(d, data);
    }
}

}  // namespace talvex::tools
