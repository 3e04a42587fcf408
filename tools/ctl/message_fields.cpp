/*
 * Reads one waiting message from the controller and turns it into report fields, telling the
 * caller separately whether the call worked and whether a message was there. Channel and EAS
 * messages share one reader because their library calls have the same signature, while tag
 * messages need their own. Tag and EAS data are split into named fields by the shared reply
 * layouts; channel data stays raw.
 */
#include "ctl/message_fields.h"

#include <Talvex.h>

#include <span>
#include <vector>

#include "command_bytes.h"
#include "common/reply_fields.h"

namespace talvex::ctl {
namespace {

// GetTagMessage leaves TagDataLen alone when the status code is not 0; no
// tag is this long, so a length still at this value means "no tag".
constexpr unsigned char kNoTag = 0xFF;

using MessageCall =
    int (*)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);

// The fields of a reply's data, as the shared layouts name them.
void ReportReplyFields(Report& report, std::uint8_t command, std::span<const std::uint8_t> data)
{
    // The decoder fills a temporary description, and its fields are then copied to the report in
    // the same order, each by its kind.
    tools::FrameDescription description;
    tools::AddReplyFields(command, {}, data, description);
    for (const tools::FrameField& field : description.fields) {
        switch (field.kind) {
            case tools::FrameField::Kind::kNumber:
                report.Number(field.name, static_cast<long>(field.number));
                break;
            case tools::FrameField::Kind::kBytes:
                report.Bytes(field.name, field.bytes);
                break;
            case tools::FrameField::Kind::kText:
                report.Text(field.name, field.text);
                break;
        }
    }
}

// A result other than RESULT_OK leaves both report and present as the caller set them. A
// successful call with a nonzero status code means that no message was there, yet address, flags
// and code are still reported.
int ReadCodedMessage(
    MessageCall call, std::uint8_t command, Connection& c, Report& report, bool& present)
{
    unsigned char data[TALVEX_CHANNEL_DATA_SIZE] = {};
    unsigned char length = 0;
    unsigned char code = 0;
    unsigned char flags = 0;
    const int result = call(c.Address(), data, &length, &code, &flags, c.Handle());
    if (result == RESULT_OK) {
        present = code == 0;
        report.Number("address", *c.Address());
        report.Number("status_flags", flags);
        report.Number("status_code", code);
        // Only an EAS reply with status code 0 is decoded. Channel messages, and EAS replies with
        // another code, are reported as plain bytes.
        if (command == protocol::kCmdGetEasMessage && present) {
            ReportReplyFields(report, command, std::span(data, length));
        } else {
            report.Bytes("data", std::span(data, length));
        }
    }
    return result;
}

}  // namespace

int ReadChannelMessage(Connection& connection, Report& report, bool& present)
{
    return ReadCodedMessage(GetChannelMessage, protocol::kCmdGetMessage, connection, report,
                            present);
}

int ReadEasMessage(Connection& connection, Report& report, bool& present)
{
    // ReadCodedMessage sizes its buffer for channel data, so the build must stop if EAS data ever
    // has a different size.
    static_assert(TALVEX_EAS_DATA_SIZE == TALVEX_CHANNEL_DATA_SIZE);
    return ReadCodedMessage(GetEASMessage, protocol::kCmdGetEasMessage, connection, report,
                            present);
}

int ReadTagMessage(Connection& c, Report& report, bool& present)
{
    unsigned char head[TALVEX_TAG_HEAD_SIZE] = {};
    unsigned char flag = 0;
    unsigned char data[TALVEX_TAG_DATA_SIZE] = {};
    unsigned char length = kNoTag;
    unsigned char flags = 0;
    const int result = GetTagMessage(c.Address(), head, &flag, data, &length, &flags, c.Handle());
    if (result == RESULT_OK) {
        // A length of 0 is still a tag, one without data; only an untouched 0xFF means none.
        present = length != kNoTag;
        report.Number("status_flags", flags);
        if (present) {
            // The library hands out the message in three pieces, but the layout describes one run
            // of bytes. Head, flag and data are joined in that order, so a data length of 8 gives
            // the head size plus 9 bytes.
            std::vector<std::uint8_t> reply(head, head + TALVEX_TAG_HEAD_SIZE);
            reply.push_back(flag);
            reply.insert(reply.end(), data, data + length);
            ReportReplyFields(report, protocol::kCmdGetMessage, reply);
        } else {
            report.Text("message", "none");
        }
    }
    return result;
}

}  // namespace talvex::ctl
