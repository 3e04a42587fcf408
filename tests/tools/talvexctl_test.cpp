// talvexctl run as a technician or a script runs it, against the simulator:
// its output, its JSON and its exit status.
#include <gtest/gtest.h>
#include <signal.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/hex.h"
#include "crc16.h"
#include "scratch_directory.h"
#include "sim_process.h"

namespace talvex::tools {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Bounds each read from a child and each wait for its end separately, so a run that first reads
// and then waits may take up to twice this long.
constexpr std::chrono::seconds kLimit{10};

// How talvexctl reaches the station: --net HOST:PORT or --device SLAVE.
Args LinkArgs(const SimStation& station)
{
    return station.medium == "tcp"
               ? Args{"--net", station.host + ":" + std::to_string(station.port)}
               : Args{"--device", station.slave};
}

// Appends the CRC low byte first, the order the frames have on the line: a CRC of 0x3635 goes out
// as 35 36. The frame is taken by value, so the caller's bytes stay without a CRC.
Bytes WithCrc(Bytes frame)
{
    const std::uint16_t crc = protocol::Crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// Works on its own copy of the first list, so shared lists such as a station's link arguments can
// be extended again and again. The order counts: callers put link options ahead of the command and
// its arguments.
Args Joined(Args first, const Args& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct CtlRun {
    int status;
    std::string out;
    std::string err;
};

CtlRun RunCtl(const Args& args)
{
    // The output is read to its end before the wait, because a child stuck on a full output pipe
    // would not exit. Stderr is collected last, once the wait has returned.
    ChildProcess ctl(TALVEXCTL_PATH, args);
    std::string out = ctl.ReadRest(kLimit);
    const int status = ctl.Wait(kLimit);
    return {status, std::move(out), ctl.Stderr()};
}

// Treats each line as a JSON document of its own. Empty text gives an empty list, while a blank
// line or stray text makes the parser throw and so fails the test. Callers that use back() on the
// result first make sure there is a line.
std::vector<json> JsonLines(const std::string& text)
{
    std::vector<json> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

// The parameter is the medium, "tcp" or "pty". Every test gets a new fixture and with it a
// simulator of its own, so settings changed or messages acknowledged in one test don't show in
// another.
class Talvexctl : public testing::TestWithParam<std::string> {
protected:
    // Static because it runs in the initialiser of sim_, before the fixture is complete. TCP port
    // 0 lets the system pick a free port; the real one is learnt from the station. The three
    // --info bytes are the ones the tests look for as 0A 0B 0C.
    static Args SimArgs(const std::string& medium)
    {
        Args args{"--seed", "5", "--interval", "0", "--info", "0x0A,0x0B,0x0C"};
        return Joined(args, medium == "tcp" ? Args{"--tcp", "127.0.0.1:0"} : Args{"--pty"});
    }

    CtlRun Run(const Args& args) const { return RunCtl(Joined(LinkArgs(station_), args)); }

    // Parses the whole of stdout as one document, so a command that prints several lines throws
    // here; those tests use JsonLines instead. A nonzero status is recorded as a failure but
    // doesn't stop the parse.
    json RunJson(const Args& args) const
    {
        const CtlRun run = Run(Joined({"--json"}, args));
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out);
    }

    // Has to stay declared before station_, which is initialised from it: members are built in the
    // order of declaration.
    SimProcess sim_{SimArgs(GetParam())};
    SimStation station_ = sim_.First(GetParam());
};

// No address is given on the command line, so the 1 is what the tool found out from the station.
// The line end in each searched text closes the value: "address: 12" would not match.
TEST_P(Talvexctl, PrintsNamedFieldsForPeople)
{
    const CtlRun run = Run({"info"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("address: 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("info: 0A 0B 0C\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

// A pair of commands, one that writes a setting and one that reads it back, with the JSON member
// of the second reply that has to hold the written bytes.
struct SettingCase {
    const char* name;
    Args set;
    Args get;
    const char* field;
    std::string expected;  // bytes in hex, as JSON gives them
};

// Arguments mix decimal and 0x forms on purpose, while the expected text is plain hex. The clock's
// year is sent as its distance from 2000, so 2030 becomes 30, or 1E, and hour 10 becomes 0A. For
// read-params only the trailing bytes 0xAA and 1 are compared.
const SettingCase kSettings[] = {
    {"config",
     {"config", "set", "1", "2", "3", "4", "5", "6", "0x07"},
     {"config", "get"},
     "config",
     "01 02 03 04 05 06 07"},
    {"work_params",
     {"work-params", "set", "4", "3", "2", "1"},
     {"work-params", "get"},
     "work_params",
     "04 03 02 01"},
    {"eas_style", {"eas-style", "set", "0xA1", "0xB2"}, {"eas-style", "get"}, "eas_style", "A1 B2"},
    {"read_param_bits",
     {"read-params", "set", "1", "2", "3", "4", "5", "0x12", "0x34", "9", "0xAA", "1"},
     {"read-params", "get"},
     "bits",
     "AA 01"},
    {"clock_as_two_words",
     {"clock", "set", "2030-02-03", "10:00:00"},
     {"clock", "get"},
     "clock_bytes",
     "1E 02 03 0A 00"},
};

TEST_P(Talvexctl, SettingsComeBackInJson)
{
    // All cases run one after another against the same simulator, so each setting has to be stored
    // without depending on the ones before it.
    for (const SettingCase& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        EXPECT_EQ(RunJson(setting.set)["result"], 0);
        std::string got = RunJson(setting.get)[setting.field];
        if (std::string(setting.field) == "clock_bytes") {
            // Six bytes in hex take 17 characters; cutting 3 drops the last space and the seconds
            // and leaves 14. The clock was set on a full minute, so the minute still reads 00
            // unless the two commands are a minute apart.
            got.resize(got.size() - 3);  // the clock has run on since it was set: no seconds
        }
        EXPECT_EQ(got, setting.expected);
    }
}

TEST_P(Talvexctl, EmptyBuffersAreSent)
{
    // One case passes an empty string as an argument of its own, the other a count of 0 with no
    // bytes after it. Both have to reach the controller and be accepted, not be refused as missing
    // input.
    const Args kEmpty[] = {
        {"doc", "5", ""},
        {"read-params", "set", "1", "2", "3", "4", "5", "0x12", "0x34", "0"},
    };
    for (const Args& args : kEmpty) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(RunJson(args)["result"], 0);
    }
}

TEST_P(Talvexctl, WatchAcknowledgesWhatItPrints)
{
    // Lives across both rounds, so the second run of the tool is checked against the messages of
    // the first. A message that was printed but not acknowledged would come again and fail the
    // insert below.
    std::set<json> seen;
    for (int round = 0; round < 2; ++round) {
        const CtlRun run = Run({"--json", "watch", "--count", "4"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<json> lines = JsonLines(run.out);
        // Four events and one summary line. The check is fatal because back() and pop_back() below
        // need a line to work on.
        ASSERT_EQ(lines.size(), 5U) << run.out;
        // A copy, not a reference, since pop_back() on the next line destroys the element.
        const json summary = lines.back();
        lines.pop_back();
        EXPECT_EQ(summary["result"], 0);
        EXPECT_EQ(summary["tag_messages"].get<int>() + summary["eas_messages"].get<int>(), 4);
        for (json& event : lines) {
            EXPECT_TRUE(event["event"] == "tag" || event["event"] == "eas") << event;
            // Without the time, two readings of the same message compare equal whatever time each
            // line bears; with it, a repeat could pass as a new event.
            event.erase("time");
            EXPECT_TRUE(seen.insert(event).second) << "acknowledged, yet read again: " << event;
        }
    }
}

TEST_P(Talvexctl, WatchStopsOnCtrlCWithASummary)
{
    // Without --count the watch goes on until it is interrupted, which is why this test drives the
    // process itself and doesn't use Run().
    ChildProcess ctl(TALVEXCTL_PATH, Joined(LinkArgs(station_), {"--json", "watch"}));
    // Waiting for one event shows that the watch is under way. A signal sent right after the start
    // could end the process before it is ready to catch it, and no summary would follow.
    ASSERT_TRUE(ctl.ReadLine(kLimit)) << "the backlog gives a first event";
    ctl.Signal(SIGINT);
    const std::vector<json> rest = JsonLines(ctl.ReadRest(kLimit));
    EXPECT_EQ(ctl.Wait(kLimit), 0);
    ASSERT_FALSE(rest.empty());
    const json& summary = rest.back();
    EXPECT_EQ(summary["result"], 0);
    // The first event was already taken by ReadLine, and the summary takes its place in the count:
    // with 3 messages, rest holds 2 events and 1 summary, again 3.
    EXPECT_EQ(
        summary["tag_messages"].get<std::size_t>() + summary["eas_messages"].get<std::size_t>(),
        rest.size())
        << "one event line per message, the first included";
}

TEST_P(Talvexctl, ActiveStopsOnCtrlCWithASummary)
{
    // Uses a simulator of its own with an interval of 100, as the fixture's runs with 0.
    // Everything below goes through this link, not through station_.
    SimProcess sim(Joined({"--interval", "100"},
                          GetParam() == "tcp" ? Args{"--tcp", "127.0.0.1:0"} : Args{"--pty"}));
    const Args link = LinkArgs(sim.First(GetParam()));
    // The mode is set in a separate run of the tool, so it has to last in the simulator after that
    // connection has closed.
    ASSERT_EQ(RunCtl(Joined(link, {"mode", "1"})).status, 0);

    ChildProcess ctl(TALVEXCTL_PATH, Joined(link, {"--json", "active"}));
    const std::optional<std::string> first = ctl.ReadLine(kLimit);
    ASSERT_TRUE(first);
    ctl.Signal(SIGINT);
    // Puts the line already read back in front, so that the chunk and byte totals of the summary
    // can be compared with the complete list of events.
    std::vector<json> events = JsonLines(*first + "\n" + ctl.ReadRest(kLimit));
    EXPECT_EQ(ctl.Wait(kLimit), 0);
    const json summary = events.back();
    events.pop_back();
    EXPECT_EQ(summary["result"], 0);
    EXPECT_EQ(summary["chunks"], events.size());
    long bytes = 0;
    for (const json& event : events) {
        EXPECT_EQ(event["event"], "active");
        const std::string hex = event["data"];
        // Hex text of n bytes has 2n digits and n - 1 spaces, so adding 1 and dividing by 3 gives
        // n back: "0A 0B 0C" has 8 characters, and 9 / 3 is 3.
        EXPECT_EQ(event["length"], (hex.size() + 1) / 3) << hex;
        bytes += event["length"].get<long>();
    }
    EXPECT_EQ(summary["bytes"], bytes);
    // Each byte takes three characters with its space, so the third one starts at offset 6.
    EXPECT_EQ(events.front()["data"].get<std::string>().substr(6, 2), "43")
        << "active data starts with a whole frame, its command byte 'C' third";
}

TEST_P(Talvexctl, AlarmRulesTravelFromAndToFiles)
{
    const ScratchDirectory directory;
    const std::string sent = (directory.Path() / "rules.bin").string();
    const std::string read = (directory.Path() / "back.bin").string();
    // Since 7 is odd, i * 7 modulo 256 doesn't repeat within 125 steps, so a lost, doubled or
    // swapped byte shows. The values also take in zero and line ends: i = 38 gives 266, which is
    // stored as 0x0A.
    std::string rules(125, '\0');
    for (std::size_t i = 0; i < rules.size(); ++i) {
        rules[i] = static_cast<char>(i * 7);
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(sent, std::ios::binary) << rules;

    EXPECT_EQ(Run({"alarm-rules", "set", sent}).status, 0);
    EXPECT_EQ(Run({"alarm-rules", "get", read}).status, 0);
    std::ifstream back(read, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), rules);

    // Opening for output truncates, so the file now holds just these 5 bytes and nothing of the
    // 125 before. The size has to be refused as a usage error, status 64.
    std::ofstream(sent, std::ios::binary) << "short";
    const CtlRun refused = Run({"alarm-rules", "set", sent});
    EXPECT_EQ(refused.status, 64);
    EXPECT_NE(refused.err.find(sent + " holds 5 bytes; alarm rules take exactly 125"),
              std::string::npos)
        << refused.err;
}

TEST_P(Talvexctl, AlarmRulesTravelThroughStandardStreams)
{
    const ScratchDirectory directory;
    const std::string sent = (directory.Path() / "rules.bin").string();
    // Every byte value a line end could be taken for, in both records.
    std::string rules(125, '\n');
    // Index 0 becomes a carriage return, 3 a zero, 6 a carriage return again, and the rest stay
    // line feeds. This gives CR LF pairs, which any text translation would shorten, and zeros,
    // which would cut a C string short.
    for (std::size_t i = 0; i < rules.size(); i += 3) {
        rules[i] = static_cast<char>(i % 2 == 0 ? '\r' : '\0');
    }
    std::ofstream(sent, std::ios::binary) << rules;

    // sh -c 'exec "$@" < "$0"' FILE PROGRAM ARGS... runs PROGRAM with FILE on stdin.
    ChildProcess set("/bin/sh", Joined({"-c", "exec \"$@\" < \"$0\"", sent, TALVEXCTL_PATH},
                                       Joined(LinkArgs(station_), {"alarm-rules", "set", "-"})));
    set.ReadRest(kLimit);
    EXPECT_EQ(set.Wait(kLimit), 0) << set.Stderr();

    // Compares all of stdout, so a label, a closing line end or a message printed along with the
    // bytes would fail the test.
    const CtlRun got = Run({"alarm-rules", "get", "-"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, rules) << "stdout holds the 125 bytes and nothing else";
}

TEST_P(Talvexctl, TraceShowsEveryFrameOnStderr)
{
    // The first byte counts the whole frame with its CRC: 6 bytes here and 2 of CRC make 8. Then
    // come address 1, status 0 and the three bytes given to the simulator by --info.
    const Bytes reply = {0x08, 0x01, 0x00, 0x0A, 0x0B, 0x0C};
    const std::string replyHex = tools::HexBytes(WithCrc(reply));
    for (const char* flag : {"--trace", "-v"}) {
        SCOPED_TRACE(flag);
        const CtlRun run = Run({flag, "info"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("info: 0A 0B 0C\n"), std::string::npos) << run.out;
        // Groups are the direction, the hex and the decoded text. The hex part is lazy, so it ends
        // at the first double space, which parts it from the text.
        const std::regex traced(
            R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d\d\dZ (->|<-) ([0-9A-F ]+?)  (.*))");
        std::vector<std::string> sent;
        std::string received;
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);) {
            std::smatch parts;
            // Each line on stderr has to be a trace line, so any other message printed there fails
            // the test at once.
            ASSERT_TRUE(std::regex_match(line, parts, traced)) << line;
            if (parts[1] == "->") {
                sent.push_back(parts[2].str() + "  " + parts[3].str());
                // Requests are compared line by line, but a reply may arrive split into several
                // chunks, so received bytes are joined and compared as one text at the end.
                continue;
            }
            if (!received.empty()) {
                received += ' ';
            }
            received += parts[2].str();
            // The decoded text is checked only when a chunk is exactly one whole reply; how a part
            // of a frame is described is left open.
            if (parts[2] == replyHex) {
                EXPECT_EQ(parts[3], "reply to identity, status 0x00, CRC ok");
            }
        }
        // The probe to address 0, then GetControllerInfo to the address it found.
        EXPECT_EQ(sent, (std::vector<std::string>{"05 00 47 35 36  identity, CRC ok",
                                                  "05 01 47 ED 2F  identity, CRC ok"}));
        // The probe and the command each get the same reply, because the station answers the probe
        // to address 0 with its own address 1.
        const std::string twice = std::string(replyHex).append(" ").append(replyHex);
        EXPECT_EQ(received, twice) << "each chunk as it arrived";
    }
}

// Runs every TEST_P of the fixture once per medium, including those defined further down, as
// GoogleTest puts the instances together when the program starts.
INSTANTIATE_TEST_SUITE_P(Media, Talvexctl, testing::Values("tcp", "pty"));

// A loopback port that nothing listens on.
int ClosedPort()
{
    // Binds to port 0 so that the system picks a free port, reads the number back and closes the
    // socket without ever listening on it. A connection to that port is then refused. A failed
    // socket() makes bind() fail as well, so both end in the exception.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound =
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // Closed ahead of the check, so the descriptor is released on the failing path too.
    close(listener);
    if (!bound) {
        throw std::runtime_error("no free loopback port");
    }
    return ntohs(address.sin_port);
}

// A plain TEST without the fixture, so no simulator is started. The same cause has to appear word
// for word in the plain message, the JSON reply and the trace, and the plain message has to be all
// there is on stderr.
TEST(Talvexctl, FailedOpenSaysWhyInItsOwnWords)
{
    const std::string net = "127.0.0.1:" + std::to_string(ClosedPort());
    const std::string refused = "cannot connect to " + net + ": Connection refused";
    const CtlRun human = RunCtl({"--net", net, "info"});
    EXPECT_EQ(human.status, 48);
    EXPECT_EQ(human.err, "talvexctl: " + refused + " (48, ERR_COMM)\n");

    const CtlRun script = RunCtl({"--json", "--net", net, "info"});
    const json reply = json::parse(script.out);
    EXPECT_EQ(reply["detail"], refused);
    EXPECT_EQ(reply["os_error"], ECONNREFUSED);
    EXPECT_EQ(reply["error"], refused + " (48, ERR_COMM)");

    const CtlRun traced = RunCtl({"--trace", "--net", net, "info"});
    EXPECT_NE(traced.err.find(" !! " + refused + "\n"), std::string::npos) << traced.err;

    const CtlRun missing = RunCtl({"--device", "/dev/talvex-no-such-device", "info"});
    EXPECT_EQ(missing.err,
              "talvexctl: cannot open /dev/talvex-no-such-device: No such file or directory (48, "
              "ERR_COMM)\n");
}

// The faults are arguments for the simulator, the command is what talvexctl runs against it. The
// words need only be a part of the message, while the status has to match exactly.
struct FailureCase {
    const char* name;
    Args faults;
    Args command;
    int status;
    const char* words;
};

// A fault on R hits config get but leaves the identity probe alone, so the tool gets as far as the
// command and names it in the message. The fault on G hits the probe itself. A status from the
// controller becomes the exit status as it is: R=0x03 exits with 3.
const FailureCase kFailures[] = {
    {"no_reply",
     {"--drop", "--fault-on", "R"},
     {"config", "get"},
     48,
     "config get: no reply: no byte within 1000 ms (48, ERR_COMM)"},
    {"wrong_crc",
     {"--corrupt-crc", "--fault-on", "R"},
     {"config", "get"},
     49,
     "config get: the reply's CRC does not check (12 bytes) (49, ERR_CRC)"},
    {"controller_status",
     {"--status", "R=0x03"},
     {"config", "get"},
     3,
     "config get: the controller answered with status 3 (3, CONTROLLER_STATUS)"},
    {"probe_unanswered",
     {"--status", "G=0x03"},
     {"info"},
     48,
     ": the identity probe got no valid reply within 3000 ms: 8 bytes received, no valid 8-byte "
     "frame among them (48, ERR_COMM)"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class Failures : public testing::TestWithParam<FailureCase> {};

TEST_P(Failures, NameTheCodeAndExitWithIt)
{
    const FailureCase& failure = GetParam();
    // One simulator serves both runs below, so the fault has to hold for more than the first
    // request.
    SimProcess sim(Joined(failure.faults, {"--interval", "0"}));
    const Args link = LinkArgs(sim.First("tcp"));

    const CtlRun human = RunCtl(Joined(link, failure.command));
    EXPECT_EQ(human.status, failure.status);
    // A failure leaves stdout empty in plain mode, so a script reading it gets no half result;
    // with --json the error goes to stdout as an object.
    EXPECT_EQ(human.out, "");
    EXPECT_NE(human.err.find(failure.words), std::string::npos) << human.err;

    const CtlRun script = RunCtl(Joined(Joined(link, {"--json"}), failure.command));
    EXPECT_EQ(script.status, failure.status);
    const json reply = json::parse(script.out);
    EXPECT_EQ(reply["result"], failure.status);
    EXPECT_NE(reply["error"].get<std::string>().find(failure.words), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults,
                         Failures,
                         testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             // Becomes part of the test's name, so each case needs a distinct name
                             // made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Neither call names a link, so the version has to be answered before one is asked for. Both
// outputs are compared whole.
TEST(Talvexctl, BothToolsNameTheirReleaseAndTheLibrarysOnVersion)
{
    const std::string version = TALVEX_EXPECTED_VERSION;
    const CtlRun ctl = RunCtl({"--version"});
    EXPECT_EQ(ctl.status, 0);
    EXPECT_EQ(ctl.out, "talvexctl " + version + ", Talvex library " + version + "\n");
    ChildProcess sim(TALVEX_SIM_PATH, {"--version"});
    EXPECT_EQ(sim.ReadRest(kLimit), "talvex-sim " + version + "\n");
    EXPECT_EQ(sim.Wait(kLimit), 0);
}

struct UsageCase {
    const char* name;
    Args line;
    const char* words;
};

// A port where nothing answers: none of these lines may get as far as sending.
Args Nowhere(const Args& line)
{
    // A line that got past the checks and tried the link would end with a communication error such
    // as 48, not with the 64 the test expects.
    return Joined({"--net", "127.0.0.1:9"}, line);
}

// Several cases sit just past a limit: 182 characters where 181 fit, a seventh value for leds, 256
// for a byte. Years end at 2255 because one byte counts from 2000. The /dev/zero case has no end
// of file, so the tool must stop reading once it has more than 125 bytes.
const UsageCase kUsageErrors[] = {
    {"no_link", {"info"}, "name the controller's link: --net HOST:PORT"},
    {"two_links", {"--net", "127.0.0.1:9", "--com", "1", "info"}, "give one link, not 2"},
    {"no_port", {"--net", "127.0.0.1", "info"}, "expected HOST:PORT, got 127.0.0.1"},
    {"port_out_of_range", {"--net", "127.0.0.1:99999", "info"}, "from 1 to 65535, got 99999"},
    {"unknown_command", Nowhere({"nope"}), "unknown command 'nope'"},
    {"no_command", Nowhere({}), "a command is required"},
    {"too_few_bytes", Nowhere({"config", "set", "1", "2"}), "BYTES"},
    {"one_byte_too_many", Nowhere({"leds", "1", "2", "3", "4", "5", "6", "7"}), "unexpected '7'"},
    {"no_such_date", Nowhere({"clock", "set", "2030-13-01", "00:00:00"}), "YYYY-MM-DD HH:MM:SS"},
    {"year_before_2000", Nowhere({"clock", "set", "1999-01-01", "00:00:00"}),
     "with a year from 2000 to 2255"},
    {"raw_clock_short", Nowhere({"clock", "set", "--raw", "1", "2", "3"}),
     "the clock takes 6 bytes, got 3"},
    {"byte_above_255", Nowhere({"relay", "256"}), "from 0 to 255"},
    {"document_too_long", Nowhere({"doc", "1", std::string(182, 'x')}),
     "at most 181 bytes, got 182"},
    {"rules_file_missing", Nowhere({"alarm-rules", "set", "/talvex-no-such-file"}),
     "cannot read /talvex-no-such-file: No such file or directory"},
    {"rules_file_endless", Nowhere({"alarm-rules", "set", "/dev/zero"}),
     "holds more than 125 bytes"},
};

TEST(Talvexctl, CommandLinesThatCannotRunSayWhyAndExitWith64)
{
    for (const UsageCase& usage : kUsageErrors) {
        SCOPED_TRACE(usage.name);
        const CtlRun human = RunCtl(usage.line);
        EXPECT_EQ(human.status, 64) << human.err;
        EXPECT_EQ(human.out, "");
        EXPECT_NE(human.err.find(usage.words), std::string::npos) << human.err;

        // The switch goes first, so even a line that can't be run has to give its error as a JSON
        // object.
        const CtlRun script = RunCtl(Joined({"--json"}, usage.line));
        EXPECT_EQ(script.status, 64);
        const json reply = json::parse(script.out);
        EXPECT_EQ(reply["result"], 64);
        EXPECT_EQ(reply["result_name"], "EX_USAGE");
        EXPECT_NE(reply["error"].get<std::string>().find(usage.words), std::string::npos) << reply;
    }
}

TEST_P(Talvexctl, OutputThatCannotBeWrittenFails)
{
    // Linux's /dev/full opens normally and fails each write for lack of space, so the error has to
    // come from checking the write, not the open.
    const CtlRun rules = Run({"alarm-rules", "get", "/dev/full"});
    EXPECT_EQ(rules.status, 64);
    EXPECT_NE(rules.err.find("cannot write /dev/full: No space left on device"), std::string::npos)
        << rules.err;

    // The extra "sh" fills $0, so that "$@" starts with the program's path. The shell then
    // replaces itself with the tool, and the status read below is the tool's own.
    ChildProcess info("/bin/sh", Joined({"-c", "exec \"$@\" > /dev/full", "sh", TALVEXCTL_PATH},
                                        Joined(LinkArgs(station_), {"info"})));
    info.ReadRest(kLimit);
    EXPECT_EQ(info.Wait(kLimit), 64);
    EXPECT_NE(info.Stderr().find("cannot write standard output"), std::string::npos)
        << info.Stderr();
}

TEST_P(Talvexctl, RepeatPollsOneObjectPerRound)
{
    const CtlRun run = Run({"--json", "stats", "get", "--repeat", "3", "--interval", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<json> rounds = JsonLines(run.out);
    // Three rounds give three lines; unlike watch, polling adds no summary. Rounds are numbered
    // from 1, hence i + 1 below.
    ASSERT_EQ(rounds.size(), 3U) << run.out;
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d\d\dZ)");
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        EXPECT_EQ(rounds[i]["round"], i + 1);
        EXPECT_TRUE(std::regex_match(rounds[i]["time"].get<std::string>(), utc)) << rounds[i];
        EXPECT_TRUE(rounds[i]["stat1"]["value16"].is_number()) << rounds[i];
        EXPECT_TRUE(rounds[i]["stat3"]["value8"].is_number()) << rounds[i];
    }
}

// talvexctl(1) against the tool it describes: every command and option the
// tool knows is on the page, the error texts on the page are what the tool
// prints, and every example on the page runs.
std::string Page()
{
    // A page that can't be opened gives an empty string, not an error.
    std::ifstream file(TALVEX_SOURCE_DIR "/docs/man/talvexctl.1.scd");
    return {std::istreambuf_iterator<char>(file), {}};
}

// The words a help text lists under `heading`, each the first word of its line.
std::vector<std::string> Listed(const std::string& help, const std::string& heading)
{
    // Takes the lines after the heading up to the first blank one. A name listed with an alias is
    // cut at its comma, so "abc,x" gives "abc"; without a comma the whole word is kept.
    std::vector<std::string> words;
    std::istringstream lines(help.substr(help.find(heading) + heading.size()));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        words.push_back(word.substr(0, word.find(',')));
    }
    return words;
}

TEST(TalvexctlManual, NamesEveryCommandAndOption)
{
    const std::string page = Page();
    ASSERT_FALSE(page.empty());
    const CtlRun help = RunCtl({"--help"});
    const std::vector<std::string> commands = Listed(help.out, "Subcommands:\n");
    // Keeps the loop below from passing on an empty or badly cut list if the layout of the help
    // text changes.
    ASSERT_GT(commands.size(), 20U) << help.out;
    for (const std::string& command : commands) {
        // The page sets names in bold between asterisks. A command needs only the opening one, as
        // more words may follow inside the bold text; options below need both, so a longer option
        // can't stand in for a shorter one.
        EXPECT_NE(page.find("*" + command), std::string::npos) << command;
    }
    for (const char* option : {"--net", "--com", "--device", "--auto", "--addr", "--json",
                               "--trace", "--version", "--repeat", "--interval"}) {
        EXPECT_NE(page.find(std::string("*") + option + "*"), std::string::npos) << option;
    }
}

TEST(TalvexctlManual, ErrorTextsAreWhatTheToolPrints)
{
    const std::string page = Page();
    SimProcess sim({"--drop", "--fault-on", "R", "--interval", "0"});
    const SimStation& station = sim.First("tcp");
    const Args link = {"--net", station.host + ":" + std::to_string(station.port)};

    Args human = link;
    human.insert(human.end(), {"config", "get"});
    const CtlRun failed = RunCtl(human);
    EXPECT_EQ(failed.status, 48);
    // The tab and the line end of the output tie the match to a full indented line, so wording
    // added before or after it on the page fails.
    EXPECT_NE(page.find("\t" + failed.err), std::string::npos) << failed.err;

    Args script = link;
    script.insert(script.end(), {"--json", "config", "get"});
    // This name hides the JSON type's alias for the rest of the test.
    const CtlRun json = RunCtl(script);
    EXPECT_NE(page.find("\t" + json.out), std::string::npos) << json.out;
}

TEST(TalvexctlManual, EveryExampleRuns)
{
    const std::string page = Page();
    const std::string examples = page.substr(page.find("# EXAMPLES"));
    SimProcess sim({"--tcp", "127.0.0.1:0", "--interval", "0"});
    const SimStation& station = sim.First("tcp");
    const std::string net = station.host + ":" + std::to_string(station.port);
    const ScratchDirectory directory;

    // The lazy group stops at the line end and leaves out a closing "++", the page's mark for a
    // forced line break: "talvexctl info++" gives "info".
    const std::regex example(R"(talvexctl (.*?)(\+\+)?\n)");
    const std::regex link(R"(--net \S+|--device \S+|--com \d+|--auto)");
    int ran = 0;
    for (auto match = std::sregex_iterator(examples.begin(), examples.end(), example);
         match != std::sregex_iterator(); ++match) {
        // The example's own link is this test's simulator; its files are the test's own.
        std::string line = std::regex_replace((*match)[1].str(), link, "--net " + net);
        // Examples run in page order and share this directory and simulator, so a file that one
        // example writes is there for a later one to read.
        line = std::regex_replace(line, std::regex(R"(\brules\.bin\b)"),
                                  (directory.Path() / "rules.bin").string());
        SCOPED_TRACE(line);
        // Words are split at white space without a shell, so an example with quotes or a pipe
        // would hand them to the tool as plain arguments.
        std::istringstream words(line);
        const Args args{std::istream_iterator<std::string>(words), {}};
        const CtlRun run = RunCtl(args);
        EXPECT_EQ(run.status, 0) << run.err;
        ++ran;
    }
    // Without this the test would pass with nothing run if the pattern no longer matched the page.
    EXPECT_GT(ran, 5);
}

}  // namespace
}  // namespace talvex::tools
