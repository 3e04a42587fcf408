// channel, tag, ack, eas, stats.
#include <Talvex.h>

#include "ctl/commands.h"
#include "ctl/message_fields.h"

namespace talvex::ctl {
namespace {

void ReportRecord(Report& report, const std::string& name, const StatRecord& record)
{
    report.Number(name + "_value16", record.Value16);
    report.Number(name + "_value8", record.Value8);
}

}  // namespace

void AddRecordCommands(CLI::App& app, Session& session)
{
    AddCommand(app, session, "channel", "Fetch the oldest channel message ('C')",
               [](Connection& c, Report& report, std::string&) {
                   bool present = false;
                   return ReadChannelMessage(c, report, present);
               });
    AddCommand(app, session, "tag", "Fetch the oldest message as a tag message ('C')",
               [](Connection& c, Report& report, std::string&) {
                   bool present = false;
                   return ReadTagMessage(c, report, present);
               });
    AddCommand(
        app, session, "ack", "Acknowledge the message fetched last ('A'); no reply",
        [](Connection& c, Report&, std::string&) { return Acknowledge(c.Address(), c.Handle()); });
    AddCommand(app, session, "eas", "Fetch the oldest EAS message ('L')",
               [](Connection& c, Report& report, std::string&) {
                   bool present = false;
                   return ReadEasMessage(c, report, present);
               });

    CLI::App* stats = app.add_subcommand("stats", "The statistics counters");
    stats->require_subcommand(1);
    AddCommand(*stats, session, "get", "Read the three records ('t')",
               [](Connection& c, Report& report, std::string&) {
                   StatRecord records[3] = {};
                   unsigned char flags = 0;
                   const int result = StatisticalMsg(c.Address(), &records[0], &records[1],
                                                     &records[2], &flags, c.Handle());
                   if (result == RESULT_OK) {
                       ReportAddressAndFlags(report, c, flags);
                       ReportRecord(report, "stat1", records[0]);
                       ReportRecord(report, "stat2", records[1]);
                       ReportRecord(report, "stat3", records[2]);
                   }
                   return result;
               });
    AddCommand(*stats, session, "clear", "Clear them ('u')",
               [](Connection& c, Report& report, std::string&) {
                   unsigned char flags = 0;
                   const int result = ClearStatisticalMsg(c.Address(), &flags, c.Handle());
                   if (result == RESULT_OK) {
                       ReportAddressAndFlags(report, c, flags);
                   }
                   return result;
               });
}

}  // namespace talvex::ctl
