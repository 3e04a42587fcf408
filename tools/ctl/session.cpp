/*
 * Defines the options shared by the commands and runs the chosen command on one connection.
 * AddOptions binds the options to members before parsing, ResolveTarget turns them into a link
 * target afterwards, and Choose must name a row before Run is called. Run opens the link and hands
 * over to RunOnce or Repeat. Both wrap the connection, a report and the arguments in a Call, pass
 * it to the row's function, and print the report or the failure by the code that comes back.
 */
#include "ctl/session.h"

#include <Talvex.h>

#include "common/number_text.h"
#include "ctl/byte_files.h"
#include "ctl/clock_text.h"
#include "ctl/frame_trace.h"
#include "ctl/stop_request.h"
#include "ctl/system.h"

namespace talvex::ctl {
namespace {

constexpr unsigned long kLargestTcpPort = 65535;
constexpr unsigned long kDefaultRepeatIntervalMs = 1000;

}  // namespace

void Session::AddOptions(CLI::App& app)
{
    // The group collects the link options for the help and for counting; that exactly one is given
    // is enforced in ResolveTarget. Parsing writes straight into the members, so this Session must
    // still exist when the line is parsed.
    auto* link = app.add_option_group("Link", "How to reach the controller (one of them)");
    link->add_option("--net", net_, "TCP to the controller's network module")
        ->type_name("HOST:PORT");
    com_ = link->add_option("--com", target_.port,
                            "Serial port number: COM N, /dev/ttyS(N-1) on Linux")
               ->transform(tools::NumberText(255, 1))
               ->type_name("N");
    link->add_option("--device", target_.device, "Serial device by path, e.g. /dev/ttyUSB0")
        ->type_name("PATH");
    link->add_flag("--auto", auto_, "Try COM1 to COM10 and take the first that answers");
    link_ = link;
    // The limit of 255 is what lets Run cast the address to unsigned char without loss.
    app.add_option("--addr", address_, "Controller address sent with the commands")
        ->transform(tools::NumberText(255))
        ->type_name("A")
        ->capture_default_str();
    app.add_flag("--json", json_, "Print JSON for scripts, errors included");
    app.add_flag("-v,--trace", trace_,
                 "Show every frame sent and received on stderr: time, direction, hex, the "
                 "command's name and whether its CRC checks");
}

void Session::AddRepeatOptions(CLI::App& command, Arguments& values)
{
    // The values are stored under the option's own name, and Run and Repeat look them up by the
    // same strings. The upper limit of 1000000000 still fits a 32-bit long, to which Repeat casts
    // the round.
    command
        .add_option("--repeat", values.Numbers("--repeat"),
                    "Poll N rounds on one link, one line (or JSON object) per round")
        ->transform(tools::NumberText(1000000000, 1))
        ->type_name("N");
    // The default string here is for the help text. The value used when the option is absent comes
    // from Repeat, through the same constant.
    command.add_option("--interval", values.Numbers("--interval"), "Time between rounds")
        ->transform(tools::NumberText(3600000))
        ->type_name("MS")
        ->default_str(std::to_string(kDefaultRepeatIntervalMs));
}

void Session::ResolveTarget()
{
    const std::size_t given = link_->count_all();
    if (given != 1) {
        throw CLI::ValidationError(
            given == 0 ? "name the controller's link: --net HOST:PORT, --com N, --device PATH or "
                         "--auto"
                       : "give one link, not " + std::to_string(given));
    }
    if (!net_.empty()) {
        // Splits at the last colon, so a host may hold colons itself: "[::1]:4001" gives host
        // "[::1]" and port 4001. A colon in first place would leave the host empty and is refused.
        const std::size_t colon = net_.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            throw CLI::ValidationError("--net", "expected HOST:PORT, got " + net_);
        }
        const auto port = tools::ParseNumber(net_.substr(colon + 1), kLargestTcpPort, 1);
        if (!port) {
            throw CLI::ValidationError(
                "--net", "the port is a number from 1 to 65535, got " + net_.substr(colon + 1));
        }
        // Here the whole target is replaced, since nothing of it was filled by parsing. The
        // branches below set just the kind, because --com and --device have already stored their
        // port or path in target_.
        target_ = {LinkTarget::Kind::kNet, net_.substr(0, colon), static_cast<int>(*port), {}};
    } else if (com_->count() > 0) {
        target_.kind = LinkTarget::Kind::kCom;
    } else if (auto_) {
        target_.kind = LinkTarget::Kind::kAuto;
    } else {
        target_.kind = LinkTarget::Kind::kDevice;
    }
}

int Session::Run()
{
    // Both pointers are null until Choose is called, and they are followed without a test.
    const Subcommand& row = *row_;
    const Arguments& arguments = *arguments_;
    // Comes before Open, so that frames exchanged while the link is being opened are shown too.
    if (trace_) {
        StartTrace();
    }
    Connection connection;
    // Progress is for a person at a terminal; with --json or a redirected stderr it is turned off.
    const bool progress = !json_ && StderrIsTerminal();
    const int result = connection.Open(target_, static_cast<unsigned char>(address_), progress);
    if (result != RESULT_OK) {
        // A detail that says what could not be opened stands alone; after
        // --auto it tells only of the last port tried.
        const bool standsAlone =
            LastErrorDetail().starts_with("cannot ") && target_.kind != LinkTarget::Kind::kAuto;
        PrintFailure(json_, standsAlone ? "" : "cannot open " + connection.Name(), result);
        return result;
    }
    // A row may fail on a file after its calls to the controller went well, as alarm-rules get can
    // while writing. Such an error ends with 64 instead of a result code. The catch lies outside
    // the loop in Repeat, so it also ends the remaining rounds.
    try {
        return arguments.Given("--repeat") ? Repeat(row, arguments, connection)
                                           : RunOnce(row, arguments, connection);
    } catch (const FileError& error) {
        PrintUsageError(json_, error.what());
        return kUsageError;
    }
}

int Session::RunOnce(const Subcommand& row, const Arguments& arguments, Connection& connection)
{
    Report report(json_);
    Call call{connection, report, arguments, json_, row.path};
    const int code = row.run(call);
    if (code == RESULT_OK) {
        report.PrintBlock();
    } else {
        // The step is read after the run, because it starts as the row's path and the function may
        // have put a more exact one in its place.
        PrintFailure(json_, call.step, code);
    }
    return code;
}

// Every round prints its line, a failed one too; the exit status is the
// result of the last round that failed, 0 when none did.
int Session::Repeat(const Subcommand& row, const Arguments& arguments, Connection& connection)
{
    CatchStopRequests();
    const unsigned long rounds = arguments.Number("--repeat");
    const unsigned long intervalMs = arguments.Number("--interval", kDefaultRepeatIntervalMs);
    int lastFailure = RESULT_OK;
    // A stop request is looked at between rounds: the round in progress still prints its line, and
    // the last failure is still returned.
    for (unsigned long round = 1; round <= rounds && !StopRequested(); ++round) {
        Report report(json_);
        // Time and round are added before the command runs, so they lead the line of a good round.
        report.Text("time", TimestampNow());
        report.Number("round", static_cast<long>(round));
        Call call{connection, report, arguments, json_, row.path};
        const int code = row.run(call);
        if (code == RESULT_OK) {
            report.PrintLine();
        } else {
            PrintFailure(json_, call.step, code);
            lastFailure = code;
        }
        // No wait follows the last round. The interval runs from the end of one round to the start
        // of the next, so three rounds at 1000 ms take at least two seconds unless stopped.
        if (round < rounds) {
            SleepUnlessStopped(static_cast<long>(intervalMs));
        }
    }
    return lastFailure;
}

}  // namespace talvex::ctl
