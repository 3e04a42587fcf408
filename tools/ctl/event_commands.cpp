// watch and active: loops that print events as they come, until Ctrl-C, a
// count or a time limit, then a summary.
#include <Talvex.h>

#include <chrono>
#include <iostream>

#include "common/hex.h"
#include "ctl/clock_text.h"
#include "ctl/commands.h"
#include "ctl/message_fields.h"
#include "ctl/stop_request.h"

namespace talvex::ctl {
namespace {

using Clock = std::chrono::steady_clock;

// Each default serves twice, in the argument's row and in LimitsOf, so the value shown and the
// value used agree.
constexpr unsigned long kWatchIntervalMs = 500;
constexpr unsigned long kActiveIntervalMs = 100;

struct Limits {
    unsigned long intervalMs;
    unsigned long count;    // events; 0 for no limit
    unsigned long seconds;  // 0 for no limit
    bool channel;           // watch: read 'C' as channel messages instead of tags
};

// Both commands ask about --channel, though only watch declares it and only WatchLoop uses the
// answer.
Limits LimitsOf(const Arguments& arguments, unsigned long intervalMs)
{
    return {arguments.Number("--interval", intervalMs), arguments.Number("--count"),
            arguments.Number("--seconds"), arguments.Given("--channel")};
}

// Decides when a loop ends and measures how long it ran. It keeps a reference to the limits, which
// must outlive it, and uses the steady clock so that changes to the system time do not alter the
// duration.
class Progress {
public:
    explicit Progress(const Limits& limits) : limits_(limits), start_(Clock::now())
    {
        CatchStopRequests();
    }
    bool Done(unsigned events) const
    {
        // Whichever condition comes first ends the loop. With a count of 5 and 10 seconds, the
        // fifth event stops it at once, even after 2 seconds.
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

// Polls for a tag or channel message and then for an EAS message, pass after pass. The count
// covers both kinds together: 3 tags and 2 alarms satisfy --count 5. An error returns at once with
// the failing step named and the summary left unfilled.
int WatchLoop(Connection& c, Report& summary, std::string& step, const Limits& limits, bool json)
{
    const Progress progress(limits);
    const std::string tagName = limits.channel ? "channel" : "tag";
    unsigned tags = 0;
    unsigned alarms = 0;
    while (!progress.Done(tags + alarms)) {
        bool any = false;
        for (const bool eas : {false, true}) {
            // Checked again between the two reads, so that --count 1 met by a tag does not go on
            // to read and acknowledge an alarm.
            if (progress.Done(tags + alarms)) {
                break;
            }
            // A fresh report is built for each poll; if no message is present it is dropped
            // unprinted, along with the fields the read put in it.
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
            // The event is printed before it is acknowledged, so a failed acknowledgement still
            // leaves the message on the output.
            event.PrintLine();
            if (const int acknowledged = Acknowledge(c.Address(), c.Handle());
                acknowledged != RESULT_OK) {
                step = "watch: ack";
                return acknowledged;
            }
            // The conditional yields the counter itself, so the increment changes alarms or tags
            // directly.
            ++(eas ? alarms : tags);
            any = true;
        }
        // The pause follows only a pass in which both reads found nothing; waiting messages are
        // drained without delay.
        if (!any) {
            SleepUnlessStopped(static_cast<long>(limits.intervalMs));
        }
    }
    summary.Number(tagName + "_messages", tags);
    summary.Number("eas_messages", alarms);
    summary.Number("milliseconds", progress.ElapsedMs());
    return RESULT_OK;
}

// Collects data the controller sends unasked. --count counts successful reads here, not bytes: two
// reads of 100 and 28 bytes give 2 chunks and 128 bytes.
int ActiveLoop(Connection& c, Report& summary, std::string& step, const Limits& limits, bool json)
{
    const Progress progress(limits);
    std::vector<unsigned char> buffer(TALVEX_ACTIVE_DATA_NET_SIZE);
    unsigned chunks = 0;
    long bytes = 0;
    while (!progress.Done(chunks)) {
        int length = 0;
        // An empty read has a different code on each kind of link: ERR_NO_DATA on serial, ERR_COMM
        // on a network. Either one continues the loop, but the same code on the other kind of link
        // ends it.
        const int result = GetActiveData(buffer.data(), &length, c.Handle());
        if (result == RESULT_OK) {
            const std::span<const std::uint8_t> data(buffer.data(),
                                                     static_cast<std::size_t>(length));
            Report event(json);
            event.Text("time", TimestampNow());
            event.Text("event", "active");
            event.Number("length", length);
            // In JSON the bytes go inside the event's object, keeping it to one line; otherwise a
            // hex dump follows the event line.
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
            SleepUnlessStopped(static_cast<long>(limits.intervalMs));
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

int Watch(Call& call)
{
    // These limits live in this frame until the loop returns, as the reference held by Progress
    // requires.
    const Limits limits = LimitsOf(call.arguments, kWatchIntervalMs);
    return WatchLoop(call.connection, call.report, call.step, limits, call.json);
}

int Active(Call& call)
{
    const Limits limits = LimitsOf(call.arguments, kActiveIntervalMs);
    return ActiveLoop(call.connection, call.report, call.step, limits, call.json);
}

}  // namespace

std::span<const Subcommand> EventCommands()
{
    // Builds the three arguments both commands share; only the help text and default of --interval
    // differ. The interval's limit of 3600000 ms is one hour.
    const auto limits = [](std::string intervalHelp, unsigned long intervalMs) {
        using Kind = Argument::Kind;
        return std::vector<Argument>{
            {"--interval", std::move(intervalHelp), Kind::kNumbers, 3600000, 0, 1,
             std::to_string(intervalMs)},
            {"--count", "Stop after N events", Kind::kNumbers, 1000000000, 0, 1},
            {"--seconds", "Stop after S seconds", Kind::kNumbers, 1000000000, 0, 1},
        };
    };
    std::vector<Argument> watchArguments =
        limits("Pause between polls that find nothing", kWatchIntervalMs);
    watchArguments.push_back(
        {"--channel", "Read 'C' as channel messages", Argument::Kind::kFlag, 0, 0, 0});
    // The rows are static because the returned span refers to them after this function ends.
    static const Subcommand kRows[] = {
        {"watch", "Poll tag (or channel) and EAS messages, acknowledging each; one line per event",
         watchArguments, Watch},
        {"active", "Hex dump of the data the controller sends on its own (in its active mode)",
         limits("Pause between serial reads that find nothing", kActiveIntervalMs), Active},
    };
    return kRows;
}

}  // namespace talvex::ctl
