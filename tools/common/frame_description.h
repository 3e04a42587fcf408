// What one frame on the wire says, in words and fields, for the tools that
// show traffic. It needs nothing but the frame's bytes (and, for a reply,
// the command frame it answers): replies carry no command byte, so their
// layout follows from the request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talvex::tools {

struct FrameField {
    enum class Kind { kNumber, kBytes, kText };

    // A field of a record has the record's name before a dot: "stat1.value16".
    std::string name;
    Kind kind = Kind::kNumber;
    unsigned long number = 0;
    std::vector<std::uint8_t> bytes;
    std::string text;
};

struct FrameDescription {
    bool crcOk = false;
    std::uint8_t address = 0;
    // The command byte of a command frame, of the request a reply answers,
    // or of a message the controller sent unasked; none for an unknown one.
    std::optional<std::uint8_t> command;
    // "identity", "reply to identity", "active tag message", "unknown command 0x33".
    std::string name;
    std::optional<std::uint8_t> status;  // replies only
    std::vector<FrameField> fields;      // the reply's data, where its layout is known
    std::string note;                    // what does not fit the layout, if anything
};

// A command frame from the host: Len, address, command, data, CRC. A frame
// shorter than 5 bytes is described as such.
FrameDescription DescribeCommand(std::span<const std::uint8_t> frame);

// A reply frame (Len, address, status, data, CRC) to the command frame
// `request`. With an empty `request` the frame came unasked: the active mode
// sends tag and EAS messages with the command byte in place of the status.
FrameDescription DescribeReply(std::span<const std::uint8_t> frame,
                               std::span<const std::uint8_t> request);

// "Len 08, CRC good" and the like are left to the caller; this gives the
// fields as "name value" words: "mode 1", "info 01 04 02".
std::string FieldText(const FrameField& field);

// Every field as FieldText gives it, `separator` between them, except that
// the fields of one record share it: "stat1 value16=4660 value8=5".
std::string FieldsText(const std::vector<FrameField>& fields, const std::string& separator);

}  // namespace talvex::tools
