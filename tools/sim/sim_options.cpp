/*
 * Turns the command line into SimOptions. An option writes either straight into options or into a
 * local that is wider or still text; after app.parse the texts are parsed and checked, and at the
 * end the numbers are converted and stored. Mistakes found by CLI11 and those found here are
 * thrown as the same kind of exception and leave through one catch. The two long texts open and
 * close the help.
 */
#include "sim/sim_options.h"

#include <CLI/CLI.hpp>

#include <string>

#include "common/exit_status.h"
#include "common/number_text.h"
#include "common/release_version.h"
#include "common/tcp_endpoint.h"

namespace talvex::sim {
namespace {

using tools::NumberText;
using tools::ParseNumber;

// The "listening" and "ready" lines described here are printed by Simulator::Open, and programs
// that start the simulator can rely on them, so text and output have to change together.
constexpr const char* kDescription =
    "talvex-sim plays RFID security portal controllers on the controller's side of the "
    "protocol, for host programs and their tests. Each --tcp and each --pty is one "
    "controller; all of them take the other options. It prints one line per controller on "
    "stdout, \"listening N tcp HOST PORT\" or \"listening N pty SLAVE [LINK]\", then "
    "\"ready\", and runs until SIGINT or SIGTERM.";

// A raw string, so line breaks and indentation are part of the text. It repeats facts held in
// code, such as the 256 of MessageQueues::kCapacity and the layouts built by MessagesFor, and has
// to be kept in step with them by hand.
constexpr const char* kFooter = R"(Behaviour:
  A controller answers frames to any address, from its own address. Frames with a bad
  CRC, an unknown command, an impossible length byte or the wrong data length get no
  reply and a line on stderr.
  '@' with six zero bytes reads the clock, otherwise sets it; its six bytes are
      year - 2000, month, day, hour, minute, second. A clock that is no date gets
      status 0x02. The reply carries the clock in both cases.
  'C' reports the oldest channel and tag message: a 6-byte head (channel, direction
      1 in / 2 out, pass number low, high, item index (0 is the person), item count),
      a flag byte, and when the flag is 1 the item's 12-byte product code.
  'L' reports the oldest EAS message: direction, pass number low, high, item index,
      six clock bytes. An unpaid item carried out raises one.
  An empty queue is answered with a 5-byte reply, status 0x11 (code 1: no message;
      flag 1, for readers that see only the flags).
  'A' removes the message that the latest 'C' or 'L' reported; 'D' empties both queues.
  't' gives (people in, items in), (people out, items out), (tags read, EAS alarms),
      each a 16-bit and an 8-bit counter; 'u' clears them.
  'M' 0x01 is the active mode: messages are not queued but sent at once, each as a
      frame Len, address, 'C' or 'L', message, CRC. Any other mode queues them.
  'N' with bit 0 set swaps the directions that the infrared sensors report.
  'r' with a data byte of 0 stops tag reading, as --reader-disconnected does.
  Every setting command stores what it sends; the reading commands give it back.
  Each queue keeps the newest 256 messages.)";

// A command byte as its character ("R") or as a number ("0x52").
std::optional<std::uint8_t> ParseCommand(const std::string& text)
{
    // One character is the command itself, even a digit: "7" gives 0x37, and byte 7 has to be
    // written longer, as 0x07.
    if (text.size() == 1) {
        return static_cast<std::uint8_t>(text[0]);
    }
    const std::optional<unsigned long> value = ParseNumber(text, 255);
    return value ? std::optional(static_cast<std::uint8_t>(*value)) : std::nullopt;
}

}  // namespace

// options must come in holding its defaults: an option that is not given leaves them in place, and
// several locals start from them so that the help can show them. After an error options may be
// partly filled and is not to be used.
std::optional<int> ParseSimOptions(int argc, char** argv, SimOptions& options)
{
    CLI::App app{kDescription, "talvex-sim"};
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("talvex-sim ") + tools::kReleaseVersion);
    app.get_formatter()->column_width(32);

    std::vector<std::string> tcp;
    std::vector<std::string> statusFor;
    std::vector<std::string> faultOn;
    std::vector<unsigned> info;
    unsigned address = options.address;
    long intervalMs = options.interval.count();
    long delayMs = 0;
    long splitPauseMs = options.faults.splitPause.count();

    // Repeating the option adds to the vector. The texts are parsed after app.parse in the same
    // order, which is also the order in which the controllers are numbered.
    app.add_option("--tcp", tcp,
                   "A controller on TCP HOST:PORT; port 0 takes a free port. Without --tcp "
                   "and --pty: one on 127.0.0.1:0")
        ->type_name("HOST:PORT");
    // A flag bound to a number counts how often it was given: --pty --pty makes ptyCount 2.
    app.add_flag("--pty", options.ptyCount, "A controller on a new pty (raw mode); repeatable");
    app.add_option("--link", options.links,
                   "Symbolic link to the slave of the n-th pty, for instance a Wine prefix's "
                   "dosdevices/com3; removed at exit")
        ->type_name("PATH");
    app.add_option("--address", address, "Address the controllers start with")
        ->transform(NumberText(255))
        ->type_name("A")
        ->capture_default_str();
    // "1,4,2" is split at the commas into three values. Another count is an error, so the copy
    // into options.info after parsing stays within its three bytes.
    app.add_option("--info", info, "The three information bytes of 'G' (default 1,4,2)")
        ->delimiter(',')
        ->expected(3)
        ->transform(NumberText(255))
        ->type_name("B1,B2,B3");
    app.add_flag("--reader-disconnected", options.readerDisconnected,
                 "Report the reader as not connected ('Z'); no tags are read");
    app.add_option("--seed", options.seed, "Seed of the traffic; controller n plays seed + n - 1")
        ->transform(NumberText(0xFFFFFFFF))
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--backlog", options.backlog, "Passes through the portal done before start")
        ->transform(NumberText(10000))
        ->type_name("N")
        ->capture_default_str();
    // The limit is one day: 24 * 60 * 60 * 1000 ms.
    app.add_option("--interval", intervalMs, "Milliseconds between later passes; 0 for none")
        ->transform(NumberText(86400000))
        ->type_name("MS")
        ->capture_default_str();

    const char* faults = "Faults";
    app.add_option("--delay", delayMs, "Milliseconds before each reply")
        ->transform(NumberText(600000))
        ->type_name("MS")
        ->group(faults);
    app.add_option("--split", options.faults.splitBytes, "Send replies in pieces of BYTES")
        ->transform(NumberText(255))
        ->type_name("BYTES")
        ->group(faults);
    app.add_option("--split-pause", splitPauseMs, "Milliseconds between the pieces")
        ->transform(NumberText(600000))
        ->type_name("MS")
        ->capture_default_str()
        ->group(faults);
    app.add_option("--noise", options.faults.noiseBytes, "Random bytes sent before each reply")
        ->transform(NumberText(255))
        ->type_name("N")
        ->group(faults);
    app.add_flag("--corrupt-crc", options.faults.corruptCrc, "Corrupt the CRC of replies")
        ->group(faults);
    app.add_flag("--drop", options.faults.drop, "Send no replies")->group(faults);
    // The list is split at commas before ParseCommand sees it, so the comma itself as a command
    // has to be given as a number, 0x2C.
    app.add_option("--fault-on", faultOn,
                   "Give the faults from --delay to --drop only to replies to these "
                   "commands, e.g. R,t (default: all)")
        ->delimiter(',')
        ->type_name("CMD,...")
        ->group(faults);
    app.add_option("--fault-every", options.faults.every,
                   "... and only to every N-th of those replies")
        ->transform(NumberText(1000000, 1))
        ->capture_default_str()
        ->type_name("N")
        ->group(faults);
    app.add_option("--close-after", options.closeAfter,
                   "Close each TCP connection once N frames are answered")
        ->transform(NumberText(1000000))
        ->type_name("N")
        ->group(faults);
    app.add_option("--status", statusFor,
                   "Status byte of every reply to CMD; CMD is a character (R) or a byte "
                   "(0x52); repeatable")
        ->type_name("CMD=BYTE")
        ->group(faults);
    app.add_flag("-v,--verbose", options.verbose,
                 "Log frames, replies, changes and connections on stderr");

    // ValidationError is a ParseError, so the checks made after app.parse end in the same catch as
    // CLI11's own errors and give the same exit status.
    try {
        app.parse(argc, argv);
        for (const std::string& text : tcp) {
            const std::optional<TcpEndpoint> endpoint = tools::ParseTcpEndpoint(text);
            if (!endpoint) {
                throw CLI::ValidationError("--tcp", "expected HOST:PORT, got " + text);
            }
            options.tcp.push_back(*endpoint);
        }
        for (const std::string& text : statusFor) {
            // The first '=' ends the command: "R=0x10" gives command 0x52 and status 16, and '='
            // itself as a command has to be written 0x3D. Without any '=' the status stays empty
            // and the text is refused.
            const std::size_t equals = text.find('=');
            const auto command = ParseCommand(text.substr(0, equals));
            const auto status = equals == std::string::npos
                                    ? std::nullopt
                                    : ParseNumber(text.substr(equals + 1), 255);
            if (!command || !status) {
                throw CLI::ValidationError("--status", "expected CMD=BYTE, got " + text);
            }
            // A later --status for the same command replaces the earlier one.
            options.faults.statusFor[*command] = static_cast<std::uint8_t>(*status);
        }
        for (const std::string& text : faultOn) {
            const auto command = ParseCommand(text);
            if (!command) {
                throw CLI::ValidationError("--fault-on", "expected a command, got " + text);
            }
            options.faults.commands.insert(*command);
        }
        // Fewer links than ptys is allowed: Simulator::Open gives the ptys past the last link an
        // empty link name.
        if (options.links.size() > options.ptyCount) {
            throw CLI::ValidationError("--link", "more links than ptys");
        }
    } catch (const CLI::ParseError& error) {
        // 0 after --help and --version; any mistake on the command line is a usage error.
        return app.exit(error) == 0 ? 0 : tools::kUsageError;
    }

    // This can be decided only after parsing, as either option alone turns the default controller
    // off. Port 0 is settled when the listener opens, and the port taken is printed then.
    if (options.tcp.empty() && options.ptyCount == 0) {
        options.tcp.push_back({"127.0.0.1", 0});
    }
    // The narrowing here and in the loop below depends on the limit of 255 given to NumberText for
    // both options.
    options.address = static_cast<std::uint8_t>(address);
    // Without --info the vector is empty and the default bytes stay.
    for (std::size_t i = 0; i < info.size(); ++i) {
        options.info[i] = static_cast<std::uint8_t>(info[i]);
    }
    options.interval = std::chrono::milliseconds{intervalMs};
    options.faults.delay = std::chrono::milliseconds{delayMs};
    options.faults.splitPause = std::chrono::milliseconds{splitPauseMs};
    return std::nullopt;
}

}  // namespace talvex::sim
