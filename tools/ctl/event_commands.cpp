// watch and active: loops that print events as they come, until Ctrl-C, a
// count or a time limit, then a summary.
#include <Talvex.h>

#include <chrono>
#include <iostream>
#include <memory>

#include "common/hex.h"
#include "common/number_text.h"
#include "ctl/clock_text.h"
#include "ctl/commands.h"
#include "ctl/message_fields.h"
#include "ctl/stop_request.h"

namespace talvex::ctl {
namespace {

using Clock = std::chrono::steady_clock;

struct Limits {
    unsigned intervalMs = 500;
    unsigned count = 0;    // events; 0 for no limit
    unsigned seconds = 0;  // 0 for no limit
    bool channel = false;  // watch: read 'C' as channel messages instead of tags
};

class Progress {
public:
    explicit Progress(const Limits& limits) : limits_(limits), start_(Clock::now())
    {
        CatchStopRequests();
    }
    bool Done(unsigned events) const
    {
        return StopRequested() || (limits_.count > 0 && events >= limits_.count) ||
               (limits_.seconds > 0 &&
                Clock::now() - start_ >= std::chrono::seconds(limits_.seconds));
    }
    long ElapsedMs() const
    {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
    }

private:
    const Limits& limits_;
    Clock::time_point start_;
};

void AddLimitOptions(CLI::App& command, Limits& limits, const std::string& intervalHelp)
{
    command.add_option("--interval", limits.intervalMs, intervalHelp)
        ->transform(tools::NumberText(3600000))
        ->type_name("MS")
        ->capture_default_str();
    command.add_option("--count", limits.count, "Stop after N events")
        ->transform(tools::NumberText(1000000000))
        ->type_name("N");
    command.add_option("--seconds", limits.seconds, "Stop after S seconds")
        ->transform(tools::NumberText(1000000000))
        ->type_name("S");
}

int Watch(Connection& c, Report& summary, std::string& step, const Limits& limits, bool json)
{
    const Progress progress(limits);
    const std::string tagName = limits.channel ? "channel" : "tag";
    unsigned tags = 0;
    unsigned alarms = 0;
    while (!progress.Done(tags + alarms)) {
        bool any = false;
        for (const bool eas : {false, true}) {
            if (progress.Done(tags + alarms)) {
                break;
            }
            Report event(json);
            event.Text("time", TimestampNow());
            event.Text("event", eas ? "eas" : tagName);
            bool present = false;
            const int result = eas              ? ReadEasMessage(c, event, present)
                               : limits.channel ? ReadChannelMessage(c, event, present)
                                                : ReadTagMessage(c, event, present);
            if (result != RESULT_OK) {
                step = "watch: " + std::string(eas ? "eas" : tagName);
                return result;
            }
            if (!present) {
                continue;
            }
            event.PrintLine();
            if (const int acknowledged = Acknowledge(c.Address(), c.Handle());
                acknowledged != RESULT_OK) {
                step = "watch: ack";
                return acknowledged;
            }
            ++(eas ? alarms : tags);
            any = true;
        }
        if (!any) {
            SleepUnlessStopped(limits.intervalMs);
        }
    }
    summary.Number(tagName + "_messages", tags);
    summary.Number("eas_messages", alarms);
    summary.Number("milliseconds", progress.ElapsedMs());
    return RESULT_OK;
}

int Active(Connection& c, Report& summary, std::string& step, const Limits& limits, bool json)
{
    const Progress progress(limits);
    std::vector<unsigned char> buffer(TALVEX_ACTIVE_DATA_NET_SIZE);
    unsigned chunks = 0;
    long bytes = 0;
    while (!progress.Done(chunks)) {
        int length = 0;
        const int result = GetActiveData(buffer.data(), &length, c.Handle());
        if (result == RESULT_OK) {
            const std::span<const std::uint8_t> data(buffer.data(),
                                                     static_cast<std::size_t>(length));
            Report event(json);
            event.Text("time", TimestampNow());
            event.Text("event", "active");
            event.Number("length", length);
            if (json) {
                event.Bytes("data", data);
            }
            event.PrintLine();
            if (!json) {
                std::cout << tools::HexDump(data) << std::flush;
            }
            ++chunks;
            bytes += length;
        } else if (result == ERR_NO_DATA && c.Serial()) {
            // Nothing waiting on the serial line right now.
            SleepUnlessStopped(limits.intervalMs);
        } else if (result != ERR_COMM || c.Serial()) {
            // On a network link ERR_COMM only means a second without data.
            step = "active";
            return result;
        }
    }
    summary.Number("chunks", chunks);
    summary.Number("bytes", bytes);
    summary.Number("milliseconds", progress.ElapsedMs());
    return RESULT_OK;
}

}  // namespace

void AddEventCommands(CLI::App& app, Session& session)
{
    auto watchLimits = std::make_shared<Limits>();
    CLI::App* watch =
        AddCommand(app, session, "watch",
                   "Poll tag (or channel) and EAS messages, acknowledging each; one line per event",
                   [watchLimits, &session](Connection& c, Report& summary, std::string& step) {
                       return Watch(c, summary, step, *watchLimits, session.Json());
                   });
    AddLimitOptions(*watch, *watchLimits, "Pause between polls that find nothing");
    watch->add_flag("--channel", watchLimits->channel, "Read 'C' as channel messages");

    auto activeLimits = std::make_shared<Limits>();
    activeLimits->intervalMs = 100;
    CLI::App* active =
        AddCommand(app, session, "active",
                   "Hex dump of the data the controller sends on its own (in its active mode)",
                   [activeLimits, &session](Connection& c, Report& summary, std::string& step) {
                       return Active(c, summary, step, *activeLimits, session.Json());
                   });
    AddLimitOptions(*active, *activeLimits, "Pause between serial reads that find nothing");
}

}  // namespace talvex::ctl
