#include "ctl/message_fields.h"

#include <Talvex.h>

#include <span>

#include "ctl/commands.h"

namespace talvex::ctl {
namespace {

// GetTagMessage leaves TagDataLen alone when the status code is not 0; no
// tag is this long, so a length still at this value means "no tag".
constexpr unsigned char kNoTag = 0xFF;

using MessageCall =
    int (*)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);

int ReadCodedMessage(MessageCall call, Connection& c, Report& report, bool& present)
{
    unsigned char data[TALVEX_CHANNEL_DATA_SIZE] = {};
    unsigned char length = 0;
    unsigned char code = 0;
    unsigned char flags = 0;
    const int result = call(c.Address(), data, &length, &code, &flags, c.Handle());
    if (result == RESULT_OK) {
        present = code == 0;
        ReportAddressAndFlags(report, c, flags);
        report.Number("status_code", code);
        report.Bytes("data", std::span(data, length));
    }
    return result;
}

}  // namespace

int ReadChannelMessage(Connection& connection, Report& report, bool& present)
{
    return ReadCodedMessage(GetChannelMessage, connection, report, present);
}

int ReadEasMessage(Connection& connection, Report& report, bool& present)
{
    static_assert(TALVEX_EAS_DATA_SIZE == TALVEX_CHANNEL_DATA_SIZE);
    return ReadCodedMessage(GetEASMessage, connection, report, present);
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
        present = length != kNoTag;
        report.Number("status_flags", flags);
        if (present) {
            report.Bytes("head", head);
            report.Number("flag", flag);
            report.Bytes("data", std::span(data, length));
        } else {
            report.Text("message", "none");
        }
    }
    return result;
}

}  // namespace talvex::ctl
