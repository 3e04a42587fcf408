/*
 * Turns the command line into SpyOptions and holds the help text. Strings and flags are bound
 * straight to `options`, while numbers and endpoints go through locals and are copied over later.
 * CLI11 checks which options go together; that a mode was chosen at all, and that the endpoints
 * can be parsed, is checked by hand inside the same try, so that both kinds of mistake end in one
 * handler.
 */
#include "spy/spy_options.h"

#include <CLI/CLI.hpp>

#include "common/exit_status.h"
#include "common/number_text.h"
#include "common/release_version.h"

namespace talvex::spy {
namespace {

// The "listening tcp HOST PORT" quoted here is put together in TcpRelay::Open from an event's name
// and its detail, so the two must change together.
constexpr const char* kDescription =
    "talvex-spy sits between a host program and a portal controller and shows their traffic, "
    "frame by frame, while it forwards every byte unchanged and at once. Over TCP the host "
    "connects to --listen in place of the controller; on a serial line the spy opens the real "
    "device at 38400 8E1 and makes a pty for the host. It prints \"listening tcp HOST PORT\" "
    "or \"listening pty SLAVE [LINK]\", then \"ready\", and runs until SIGINT or SIGTERM.";

// A raw string: line breaks and indentation reach the terminal as typed here. It describes formats
// that other code writes, so a change to those belongs here too.
constexpr const char* kFooter = R"(Output, one line per frame:
  time, #session, host>ctl or ctl>host, the bytes in hex | the command's name, or
  "reply to" it | address, status and the reply's fields | CRC good or CRC BAD |
  the time since the request. Bytes that make no frame (noise, a length byte that
  lies, a reply cut short) come as "not a frame: why", and are forwarded all the same.
  A frame's bytes are given up when the line has been quiet for --gap ms, when the
  host sends again, or when the connection ends.
  --json prints one JSON object per line: time (UTC), session, direction
  (to_controller, to_host), hex, frame (false: reason), crc_ok, address, command,
  name, status, fields, note, since_request_ms; events have "event" and "detail".
  Decoding runs beside forwarding: a decoder that falls far behind skips bytes and
  says so ("not decoded"); they are forwarded, logged and captured all the same.

Raw log (--log FILE), one line per chunk, for --replay:
  # talvex-spy raw log
  # start UNIX-SECONDS.MICROSECONDS
  SECONDS.MICROSECONDS SESSION > HEX      host to controller, seconds since the start
  SECONDS.MICROSECONDS SESSION < HEX      controller to host
  SECONDS.MICROSECONDS SESSION end        the connection ended

Exit status: 0 when stopped by SIGINT, SIGTERM or SIGHUP, 1 when a device, the pty,
the log or the capture fails, 64 for a bad command line.)";

}  // namespace

// When a status comes back, `options` may be partly filled, because the strings are written during
// the parse.
std::optional<int> ParseSpyOptions(int argc, char** argv, SpyOptions& options)
{
    CLI::App app{kDescription, "talvex-spy"};
    app.footer(kFooter);
    app.get_formatter()->column_width(32);
    app.set_version_flag("--version", std::string("talvex-spy ") + tools::kReleaseVersion);

    std::string listen;
    std::string to;
    // The locals start from the defaults in SpyOptions, so an option not given leaves its field as
    // it was, and the help shows the same default. The gap of 1000 ms, for example, starts as 1000
    // here and goes back as 1000 ms.
    long gapMs = options.gap.count();
    std::size_t maxSessions = options.maxSessions;
    long idleSeconds = options.idleTimeout.count();
    long connectMs = options.connectTimeout.count();

    const char* tcp = "TCP";
    const char* serial = "Serial";
    auto* listenOption = app.add_option("--listen", listen,
                                        "Where hosts connect, e.g. 127.0.0.1:4001; port 0 "
                                        "takes a free port")
                             ->type_name("HOST:PORT")
                             ->group(tcp);
    auto* toOption = app.add_option("--to", to, "The controller the spy connects on to")
                         ->type_name("HOST:PORT")
                         ->group(tcp);
    auto* deviceOption =
        app.add_option("--device", options.device,
                       "The controller's serial device, opened raw and exclusive at 38400 8E1")
            ->type_name("PATH")
            ->group(serial);
    app.add_option("--link", options.link,
                   "Symbolic link to the pty made for the host; removed at exit")
        ->type_name("PATH")
        ->needs(deviceOption)
        ->group(serial);
    auto* replayOption =
        app.add_option("--replay", options.replay, "Decode a raw log written by --log, and exit")
            ->type_name("FILE");
    app.add_flag("--json", options.json, "One JSON object per frame and per event");
    // --log and --pcap record what is forwarded, and a replay forwards nothing, so neither goes
    // with --replay.
    app.add_option("--log", options.log, "Write every chunk with its time to FILE")
        ->type_name("FILE")
        ->excludes(replayOption);
    app.add_option("--gap", gapMs,
                   "Milliseconds of quiet after which an unfinished frame is given up")
        ->transform(tools::NumberText(60000, 1))
        ->type_name("MS")
        ->capture_default_str();
    app.add_option("--pcap", options.pcap,
                   "Write every chunk forwarded as a packet of a pcap capture to FILE")
        ->type_name("FILE")
        ->excludes(replayOption);
    app.add_option("--max-sessions", maxSessions,
                   "Hosts connected at once; one more is accepted and closed at once")
        ->transform(tools::NumberText(10000, 1))
        ->type_name("N")
        ->capture_default_str()
        ->group(tcp);
    // A 0 is carried through as it is: TcpRelay starts its idle timer only for a count above zero.
    app.add_option("--idle-timeout", idleSeconds,
                   "Seconds without a byte either way after which a session is closed; 0 never")
        ->transform(tools::NumberText(86400))
        ->type_name("S")
        ->capture_default_str()
        ->group(tcp);
    app.add_option("--connect-timeout", connectMs,
                   "Milliseconds the connect to the controller may take before the host is closed")
        ->transform(tools::NumberText(600000, 1))
        ->type_name("MS")
        ->capture_default_str()
        ->group(tcp);
    // These links need the pointers to the options, so they come after all of them are made.
    // --listen and --to need each other, so either alone is refused. --to has no exclusions of its
    // own, as it brings in --listen, which has them.
    listenOption->needs(toOption)->excludes(deviceOption)->excludes(replayOption);
    toOption->needs(listenOption);
    deviceOption->excludes(replayOption);

    try {
        app.parse(argc, argv);
        // No option is marked as required, so a command line without a mode gets through parse and
        // is caught here. --help and --version throw out of parse and do not come this far.
        if (listen.empty() && options.device.empty() && options.replay.empty()) {
            throw CLI::RequiredError("--listen and --to, --device, or --replay");
        }
        if (!listen.empty()) {
            options.listen = tools::ParseTcpEndpoint(listen);
            options.to = tools::ParseTcpEndpoint(to);
            if (!options.listen || !options.to) {
                // ValidationError is a ParseError, so the handler below reports it like CLI11's
                // own errors.
                throw CLI::ValidationError("--listen/--to",
                                           "expected HOST:PORT, got " + listen + " and " + to);
            }
        }
    } catch (const CLI::ParseError& error) {
        // 0 after --help and --version; any mistake on the command line is a usage error.
        return app.exit(error) == 0 ? 0 : tools::kUsageError;
    }
    options.gap = std::chrono::milliseconds{gapMs};
    options.maxSessions = maxSessions;
    options.idleTimeout = std::chrono::seconds{idleSeconds};
    options.connectTimeout = std::chrono::milliseconds{connectMs};
    return std::nullopt;
}

}  // namespace talvex::spy
