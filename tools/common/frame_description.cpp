/*
 * Turns raw frame bytes into a FrameDescription, and its fields into text. DescribeCommand and
 * DescribeReply both start with ReadFrame, which fills in the address and CRC result and cuts out
 * the data, and both stop there when the frame is too short. A command's data length is then
 * checked against the command table, while a reply is decoded by the command byte of its request,
 * or by its own status byte when there was none. A bad CRC or length byte is recorded but does not
 * stop the description.
 */
#include "common/frame_description.h"

#include "command_bytes.h"
#include "common/command_table.h"
#include "common/hex.h"
#include "common/reply_fields.h"
#include "crc16.h"
#include "frame_layout.h"

namespace talvex::tools {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kSmallestFrame = protocol::kSmallestLengthByte;
constexpr std::uint8_t kStatusCodeMask = 0x0F;

std::string HexByte(std::uint8_t byte)
{
    return "0x" + HexBytes(std::span(&byte, 1));
}

// The frame's address, CRC and data, or false when it is too short to have them.
bool ReadFrame(Bytes frame, FrameDescription& d, Bytes& data)
{
    if (frame.size() < kSmallestFrame) {
        d.name = "too short for a frame";
        return false;
    }
    // The CRC is run over the whole frame, its own CRC bytes included, which leaves 0 when the
    // frame is intact.
    d.crcOk = protocol::Crc16(frame) == 0;
    d.address = frame[protocol::kAddressByte];
    // Only noted: the data is still cut by the bytes that really arrived, not by what the length
    // byte claims.
    if (frame[protocol::kLenByte] != frame.size()) {
        d.note = "length byte " + std::to_string(frame[protocol::kLenByte]) + " for " +
                 std::to_string(frame.size()) + " bytes";
    }
    data = frame.size() > kSmallestFrame
               ? frame.subspan(protocol::kDataStart, frame.size() - protocol::kFrameOverhead)
               : Bytes{};
    return true;
}

std::string CommandName(std::uint8_t command)
{
    const CommandShape* shape = FindCommand(command);
    return shape != nullptr ? shape->name : "unknown command " + HexByte(command);
}

void DescribeUnasked(Bytes frame, Bytes data, FrameDescription& d)
{
    const std::uint8_t kind = frame[protocol::kStatusByte];
    if (kind == protocol::kCmdGetMessage || kind == protocol::kCmdGetEasMessage) {
        // Laid out as the replies to the same commands.
        d.command = kind;
        d.name = kind == protocol::kCmdGetMessage ? "active tag message" : "active EAS message";
        // There is no request, so its data is passed as empty.
        AddReplyFields(kind, {}, data, d);
    } else {
        d.name = "reply to no request";
        d.status = kind;
    }
}

}  // namespace

FrameDescription DescribeCommand(Bytes frame)
{
    FrameDescription d;
    Bytes data;
    if (!ReadFrame(frame, d, data)) {
        return d;
    }
    const std::uint8_t command = frame[2];
    d.name = CommandName(command);
    if (const CommandShape* shape = FindCommand(command)) {
        d.command = command;
        const std::size_t expected = shape->expectedLength(data);
        // A note about the length byte is kept, since a wrong frame length would usually explain
        // the wrong data length too.
        if (data.size() != expected && d.note.empty()) {
            d.note =
                std::to_string(data.size()) + " data bytes, expected " + std::to_string(expected);
        }
    }
    return d;
}

FrameDescription DescribeReply(Bytes frame, Bytes request)
{
    FrameDescription d;
    Bytes data;
    if (!ReadFrame(frame, d, data)) {
        return d;
    }
    // Besides an empty request this catches one too short to have a command byte, and it keeps the
    // subtraction below from wrapping around.
    if (request.size() < kSmallestFrame) {
        DescribeUnasked(frame, data, d);
        return d;
    }
    const std::uint8_t command = request[2];
    const Bytes requestData =
        request.subspan(protocol::kDataStart, request.size() - protocol::kFrameOverhead);
    d.status = frame[protocol::kStatusByte];
    d.name = "reply to " + CommandName(command);
    // Without a known command there is no layout to decode by, so only the status and the name are
    // given.
    if (FindCommand(command) == nullptr) {
        return d;
    }
    d.command = command;
    const bool messageReply =
        command == protocol::kCmdGetMessage || command == protocol::kCmdGetEasMessage;
    // Only the low four bits decide: status 0x10 has its fields decoded, 0x13 has its data shown
    // as raw bytes. Replies to the two message commands are decoded whatever their status.
    if ((*d.status & kStatusCodeMask) == 0 || messageReply) {
        AddReplyFields(command, requestData, data, d);
    } else if (!data.empty()) {
        AddBytesField(d, "data", data);
    }
    return d;
}

namespace {

std::string ValueText(const FrameField& field)
{
    switch (field.kind) {
        case FrameField::Kind::kNumber:
            return std::to_string(field.number);
        case FrameField::Kind::kBytes:
            return field.bytes.empty() ? "none" : HexBytes(field.bytes);
        case FrameField::Kind::kText:
            return field.text;
    }
    return {};
}

}  // namespace

// With ", " as separator, stat1.value16 = 4660, stat1.value8 = 5 and mode = 1 give "stat1
// value16=4660 value8=5, mode 1". Fields of one record must be adjacent, or its name is printed
// again.
std::string FieldsText(const std::vector<FrameField>& fields, const std::string& separator)
{
    std::string text;
    std::string record;
    for (const FrameField& field : fields) {
        const std::size_t dot = field.name.find('.');
        const std::string owner = dot == std::string::npos ? "" : field.name.substr(0, dot);
        if (owner.empty() || owner != record) {
            if (!text.empty()) {
                text.append(separator);
            }
            text.append(owner.empty() ? FieldText(field) : owner);
        }
        if (!owner.empty()) {
            text.append(" ")
                .append(field.name.substr(dot + 1))
                .append("=")
                .append(ValueText(field));
        }
        // A plain field has an empty owner, which ends the record before it.
        record = owner;
    }
    return text;
}

std::string FieldText(const FrameField& field)
{
    switch (field.kind) {
        case FrameField::Kind::kNumber:
            return field.name + " " + std::to_string(field.number);
        case FrameField::Kind::kBytes:
            return field.name + " " + (field.bytes.empty() ? "none" : HexBytes(field.bytes));
        case FrameField::Kind::kText:
            return field.name + " " + field.text;
    }
    return field.name;
}

}  // namespace talvex::tools
