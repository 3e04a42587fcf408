// channel, tag, ack, eas, stats.
#include <Talvex.h>

#include "ctl/commands.h"
#include "ctl/message_fields.h"

namespace talvex::ctl {
namespace {

int ChannelMessage(Call& call)
{
    // The shared reader demands this flag, but a one-shot command has no use for it: the returned
    // code alone decides whether Session prints the report or a failure.
    bool present = false;
    return ReadChannelMessage(call.connection, call.report, present);
}

int TagMessage(Call& call)
{
    bool present = false;
    return ReadTagMessage(call.connection, call.report, present);
}

int EasMessage(Call& call)
{
    bool present = false;
    return ReadEasMessage(call.connection, call.report, present);
}

// Adds no fields to the report, so on success plain output stays empty and --json prints just
// "result": 0.
int AcknowledgeMessage(Call& call)
{
    return Acknowledge(call.Address(), call.Handle());
}

int ReadStatistics(Call& call)
{
    // One call fills all three records, and they are reported only after RESULT_OK, so the zeros
    // set here are not shown as readings when the call fails.
    StatRecord records[3] = {};
    unsigned char flags = 0;
    const int result = StatisticalMsg(call.Address(), &records[0], &records[1], &records[2], &flags,
                                      call.Handle());
    if (result == RESULT_OK) {
        ReportAddressAndFlags(call, flags);
        for (int i = 0; i < 3; ++i) {
            // Names count from 1 while the array counts from 0: records[0] holding 3 and 1 prints
            // as "stat1: value16=3 value8=1".
            call.report.Record("stat" + std::to_string(i + 1),
                               {{"value16", records[i].Value16}, {"value8", records[i].Value8}});
        }
    }
    return result;
}

int ClearStatistics(Call& call)
{
    unsigned char flags = 0;
    return Acknowledged(call, ClearStatisticalMsg(call.Address(), &flags, call.Handle()), flags);
}

}  // namespace

std::span<const Subcommand> RecordCommands()
{
    // The nullptr fills the place where other tables name a check function, so that the true
    // behind it can be given. The rows that fetch something set it; ack and stats clear do not.
    static const Subcommand kRows[] = {
        {"channel", "Fetch the oldest channel message ('C')", {}, ChannelMessage, nullptr, true},
        {"tag", "Fetch the oldest message as a tag message ('C')", {}, TagMessage, nullptr, true},
        {"ack", "Acknowledge the message fetched last ('A'); no reply", {}, AcknowledgeMessage},
        {"eas", "Fetch the oldest EAS message ('L')", {}, EasMessage, nullptr, true},
        {"stats get", "Read the three records ('t')", {}, ReadStatistics, nullptr, true},
        {"stats clear", "Clear them ('u')", {}, ClearStatistics},
    };
    return kRows;
}

}  // namespace talvex::ctl
