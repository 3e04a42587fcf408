// talvex-spy between a host and a controller: the library and raw
// descriptors as hosts, talvex-sim and raw descriptors as controllers, over
// loopback TCP and ptys. Every byte must arrive unchanged, and the records
// must say what passed.
#include <Talvex.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "library_link.h"
#include "raw_stream.h"
#include "scratch_directory.h"
#include "sim_process.h"
#include "spy_process.h"

namespace talvex::tools {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

// Upper bound for the raw reads and child waits below. A passing run returns as soon as the bytes
// or the exit arrive, so it costs time only on failure.
constexpr std::chrono::seconds kLimit{5};

// The three info bytes come back in the checks as "0A 0B 0C", in the identity test and in the
// replayed text, so change them together. A test that needs the controller to send by itself
// passes its own interval instead.
const Args kSimArgs{"--interval", "0", "--seed", "5", "--info", "0x0A,0x0B,0x0C"};

// `first` is taken by value, so a shared list such as kSimArgs stays as it is. The order is kept,
// and calls can be nested to add several groups.
Args Joined(Args first, const Args& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Builds the host:port form that --to takes, so it is meant for a TCP station.
std::string Address(const SimStation& station)
{
    return station.host + ":" + std::to_string(station.port);
}

// The spy in front of the first controller of `sim`, on the same medium.
Args SpyArgsFor(const SimProcess& sim, const std::string& medium, const std::string& link)
{
    // Port 0 lets the system pick a free port, so tests can run side by side. The port in use is
    // then read from the spy's Station(). `link` plays no part on this medium.
    if (medium == "tcp") {
        return {"--listen", "127.0.0.1:0", "--to", Address(sim.First("tcp"))};
    }
    return {"--device", sim.First("pty").slave, "--link", link};
}

// Where the host opens the spy's pty: by its link, as a host would.
SimStation HostSide(const SpyProcess& spy)
{
    // Works on a copy, so the spy's own station keeps its slave path. A TCP station passes through
    // unchanged.
    SimStation station = spy.Station();
    if (station.medium == "pty") {
        station.slave = station.link;
    }
    return station;
}

ByteString EveryByteValue()
{
    // 1024 bytes. The counter is a uint8_t and wraps from 255 to 0, so index 256 holds 0 again and
    // each value occurs four times.
    ByteString bytes(std::size_t{256} * 4);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// Must match the spy's hex text exactly: upper case, one space between bytes, none at the end. The
// bytes 0x0A 0x0B give "0A 0B", and a count of 0 gives an empty string.
std::string HexOf(const unsigned char* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "" : " ";
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// The member order matters. The spy's arguments need the directory's path and the running
// simulator's station, so both come first. Destruction runs backwards: the spy ends before its
// controller, and the directory that holds its link goes last.
class SpyOnMedium : public testing::TestWithParam<std::string> {
protected:
    ScratchDirectory scratch_;
    SimProcess sim_{
        Joined(kSimArgs, GetParam() == "tcp" ? Args{"--tcp", "127.0.0.1:0"} : Args{"--pty"})};
    SpyProcess spy_{SpyArgsFor(sim_, GetParam(), (scratch_.Path() / "com1").string())};
};

TEST_P(SpyOnMedium, DecodesTheRepliesThatTheLibraryReads)
{
    LibraryLink link(HostSide(spy_));
    ASSERT_EQ(link.Result(), RESULT_OK);

    unsigned char info[3] = {};
    unsigned char flags = 0;
    ASSERT_EQ(
        GetControllerInfo(link.Address(), &info[0], &info[1], &info[2], &flags, link.Handle()),
        RESULT_OK);
    // The open call's probe comes first; the call's own reply is the next one.
    spy_.ReadUntil(FrameNamed("to_host", "reply to identity"));
    // ReadUntil continues after the line that ended the previous call and returns the matching
    // line last, hence back(). Without the extra call before this one, the checks would look at
    // the reply to the probe.
    const json identity = spy_.ReadUntil(FrameNamed("to_host", "reply to identity")).back();
    EXPECT_EQ(identity["fields"]["info"], "0A 0B 0C");
    EXPECT_EQ(identity["crc_ok"], true);
    EXPECT_EQ(identity["status"], 0);
    // The delay differs from run to run, so the check is just that it is a number and not
    // negative.
    EXPECT_GE(identity["since_request_ms"].get<double>(), 0.0);

    // The spy's text is compared with the bytes that the library returned, so both must decode the
    // same reply alike.
    unsigned char clock[TALVEX_CLOCK_DATA_SIZE] = {};
    ASSERT_EQ(GetClock(link.Address(), clock, &flags, link.Handle()), RESULT_OK);
    const json clockReply = spy_.ReadUntil(FrameNamed("to_host", "reply to clock")).back();
    char expected[32];
    // The first byte counts years from 2000. The bytes 24, 3, 7, 9, 5, 0 give "2024-03-07
    // 09:05:00", 19 characters, which fit the buffer with the closing zero.
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + clock[0],
                  clock[1], clock[2], clock[3], clock[4], clock[5]);
    EXPECT_EQ(clockReply["fields"]["clock"], expected);

    unsigned char head[TALVEX_TAG_HEAD_SIZE] = {};
    unsigned char flag = 0;
    unsigned char tag[TALVEX_TAG_DATA_SIZE] = {};
    unsigned char tagLength = 0;
    ASSERT_EQ(GetTagMessage(link.Address(), head, &flag, tag, &tagLength, &flags, link.Handle()),
              RESULT_OK);
    const json message =
        spy_.ReadUntil(FrameNamed("to_host", "reply to channel or tag message")).back();
    EXPECT_EQ(message["fields"]["head"], HexOf(head, sizeof head));
    EXPECT_EQ(message["fields"]["flag"], flag);
    // With a flag of 0 the tag is not compared. Otherwise tagLength says how much of the buffer
    // belongs to the message.
    if (flag != 0) {
        EXPECT_EQ(message["fields"]["tag"], HexOf(tag, tagLength));
    }
}

TEST_P(SpyOnMedium, PrintingNeverHoldsUpForwarding)
{
    // Nobody reads the spy's stdout: its pipe fills after about two hundred lines.
    LibraryLink link(HostSide(spy_));
    ASSERT_EQ(link.Result(), RESULT_OK);
    unsigned char mode = 0;
    unsigned char flags = 0;
    // A call makes a request and a reply, so 300 rounds give about 600 records, well past what the
    // pipe holds. If the spy waited for its stdout, a call would get no answer and fail. Reading
    // records inside this loop would drain the pipe and defeat the test.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(ModeSwitch(link.Address(), &mode, &flags, link.Handle()), RESULT_OK) << i;
    }
}

// The medium becomes part of the test's name, where GoogleTest accepts just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Media,
                         SpyOnMedium,
                         testing::Values("tcp", "pty"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

// Bytes of every value, none of them a frame, both ways at once.
void ExpectForwardedUnchanged(const RawStream& host, const RawStream& controller)
{
    // A failed ASSERT here leaves this helper but not the test that called it, so the caller's
    // next lines still run.
    const ByteString bytes = EveryByteValue();
    // Both writes come before the first read, so that traffic is under way in both directions
    // together. The data must stay small enough for the buffers on the way, or a write could block
    // with no one reading.
    ASSERT_TRUE(host.Write(bytes));
    ASSERT_TRUE(controller.Write(bytes));
    EXPECT_EQ(controller.Read(bytes.size(), kLimit), bytes);
    EXPECT_EQ(host.Read(bytes.size(), kLimit), bytes);
}

// The spy between a raw host socket and a raw controller socket.
struct RawTcpEnds {
    // The order of the members is the order of the set-up. The listener must have its port before
    // the spy is started with it, and the host must connect before Accept, because the spy turns
    // to the controller when a host session begins.
    RawListener controllerSide;
    SpyProcess spy{
        {"--listen", "127.0.0.1:0", "--to", "127.0.0.1:" + std::to_string(controllerSide.Port())}};
    RawStream host = RawStream::Connect(spy.Station().port);
    RawStream controller = controllerSide.Accept();
};

TEST(Spy, ForwardsEveryByteUnchangedOverTcp)
{
    RawTcpEnds ends;
    SpyProcess& spy = ends.spy;
    const RawStream& host = ends.host;
    const RawStream& controller = ends.controller;
    ExpectForwardedUnchanged(host, controller);
    // Event lines carry no "frame" key. The default of true makes them fail the first test, so
    // "direction" is not looked up on a line that may lack it.
    const std::vector<json> lines = spy.ReadUntil([](const json& line) {
        return line.value("frame", true) == false && line["direction"] == "to_host";
    });
    EXPECT_NE(lines.back()["reason"].get<std::string>().find("no"), std::string::npos);
}

TEST(Spy, ForwardsEveryByteUnchangedOverAPty)
{
    // The test holds the master end and plays the controller there, while the spy opens the slave
    // as its device.
    const RawPty device;
    const ScratchDirectory scratch;
    const std::string link = (scratch.Path() / "ttyS9").string();
    SpyProcess spy({"--device", device.SlavePath(), "--link", link});
    // Relies on the spy having made the link by the time its constructor returns. The directory is
    // declared before the spy, so it outlives the link in it.
    const RawStream host = RawStream::OpenDevice(link);
    ExpectForwardedUnchanged(host, device.Master());
}

TEST(Spy, TakesTheDeviceForItself)
{
    const RawPty device;
    // This object must stay alive until the second spy has exited, since its hold on the device is
    // what the second one runs into.
    SpyProcess spy({"--device", device.SlavePath()});
    ChildProcess second(TALVEX_SPY_PATH, {"--device", device.SlavePath()});
    EXPECT_EQ(second.Wait(kLimit), 1);
    // Just the words shared by the possible refusals are checked, because the rest of the message
    // depends on the user's rights.
    EXPECT_NE(second.Stderr().find("in use"), std::string::npos) << second.Stderr();
}

// In a pair, the CRC value counts only if the frame flag is true. A case with a record that is no
// frame must give a reason, because the test searches for that text; nullptr is for cases where
// all records are frames.
struct FaultCase {
    const char* name;
    Args faults;
    // The records of the reply to 'R', in order: the frame flag and the CRC.
    std::vector<std::pair<bool, bool>> records;
    const char* reason;  // of the record that is no frame, if any
};

// GoogleTest finds this by argument lookup and prints the name in failures in place of the raw
// bytes of the struct.
void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.name;
}

// The pauses are chosen around the --gap of 300 that the test gives the spy. A pause of 30 is
// shorter, so the pieces still form one frame; 2000 is longer, so the first piece is recorded
// alone as cut short. Noise yields two records for one reply: the noise, then the intact frame.
const FaultCase kFaults[] = {
    {"noise", {"--noise", "4"}, {{false, false}, {true, true}}, "noise before a frame"},
    {"split", {"--split", "3", "--split-pause", "30"}, {{true, true}}, nullptr},
    {"corrupt_crc", {"--corrupt-crc"}, {{true, false}}, nullptr},
    {"cut_short", {"--split", "4", "--split-pause", "2000"}, {{false, false}}, "cut short"},
};

class SpyShowsFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(SpyShowsFaults, AsSuch)
{
    const FaultCase& fault = GetParam();
    // The fault applies to the reply to 'R', the command byte 0x52 in the request below.
    SimProcess sim(
        Joined(Joined(kSimArgs, {"--tcp", "127.0.0.1:0", "--fault-on", "R"}), fault.faults));
    SpyProcess spy({"--gap", "300", "--listen", "127.0.0.1:0", "--to", Address(sim.First("tcp"))});
    const RawStream host = RawStream::Connect(spy.Station().port);
    // Length 5, which counts the whole frame, then address 0, the command 'R' and two CRC bytes.
    const ByteString getConfig{0x05, 0x00, 0x52, 0x19, 0x71};
    ASSERT_TRUE(host.Write(getConfig));
    // Reads past the request first, so that the records collected below are those of the reply.
    const std::vector<json> lines = spy.ReadUntil(FrameNamed("to_controller", "get configuration"));
    EXPECT_EQ(lines.back()["hex"], "05 00 52 19 71");
    EXPECT_EQ(lines.back()["crc_ok"], true);

    std::vector<json> replies;
    while (replies.size() < fault.records.size()) {
        // Records of traffic have "hex" and event lines do not, so events in between are skipped.
        // The loop stops at the expected count; in the cut_short case it does not wait for the
        // rest of the reply.
        const json line = spy.ReadUntil([](const json& l) { return l.contains("hex"); }).back();
        replies.push_back(line);
    }
    for (std::size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(replies[i].dump());
        EXPECT_EQ(replies[i]["direction"], "to_host");
        EXPECT_EQ(replies[i]["frame"], fault.records[i].first);
        if (fault.records[i].first) {
            EXPECT_EQ(replies[i]["name"], "reply to get configuration");
            EXPECT_EQ(replies[i]["crc_ok"], fault.records[i].second);
            // The reply has 12 bytes: two digits each and 11 spaces make 35 characters. A stray
            // noise byte or a lost piece would change the length.
            EXPECT_EQ(replies[i]["hex"].get<std::string>().size(), 12 * 3 - 1);
        } else {
            EXPECT_NE(replies[i]["reason"].get<std::string>().find(fault.reason),
                      std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults,
                         SpyShowsFaults,
                         testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return info.param.name;
                         });

TEST(Spy, ShowsALengthByteThatLiesAndFindsTheFrameBehindIt)
{
    RawTcpEnds ends;
    SpyProcess& spy = ends.spy;
    const RawStream& host = ends.host;
    const RawStream& controller = ends.controller;
    // An identity frame whose length byte says 9, then a whole one.
    const ByteString bytes{0x09, 0x00, 0x47, 0x35, 0x36, 0x05, 0x00, 0x47, 0x35, 0x36};
    // Taken at its word, the 9 would swallow the first four bytes of the real frame. The spy has
    // to give up just the five bytes in front and start again at the 0x05.
    ASSERT_TRUE(host.Write(bytes));
    EXPECT_EQ(controller.Read(bytes.size(), kLimit), bytes);
    const std::vector<json> lines = spy.ReadUntil(FrameNamed("to_controller", "identity"));
    // Guards the index below: size() is unsigned, so with a single line size() - 2 would wrap
    // around.
    ASSERT_GE(lines.size(), 2U);
    const json& lie = lines[lines.size() - 2];
    EXPECT_EQ(lie["hex"], "09 00 47 35 36");
    EXPECT_EQ(lie["frame"], false);
    EXPECT_EQ(lie["reason"], "noise before a frame");
    EXPECT_EQ(lines.back()["hex"], "05 00 47 35 36");
    EXPECT_EQ(lines.back()["crc_ok"], true);
}

TEST(Spy, ShowsWhatTheControllerSendsUnasked)
{
    SimProcess sim({"--tcp", "127.0.0.1:0", "--interval", "50", "--seed", "5"});
    SpyProcess spy({"--listen", "127.0.0.1:0", "--to", Address(sim.First("tcp"))});
    const RawStream host = RawStream::Connect(spy.Station().port);
    ASSERT_TRUE(host.Write({0x06, 0x00, 0x4D, 0x01, 0x2C, 0xAF}));  // the active mode
    const json message = spy.ReadUntil(FrameNamed("to_host", "active tag message")).back();
    EXPECT_EQ(message["command"], "C");
    EXPECT_EQ(message["crc_ok"], true);
    EXPECT_TRUE(message["fields"].contains("head")) << message;
    // No request led to this message, so there is no delay to report.
    EXPECT_FALSE(message.contains("since_request_ms"));
}

TEST(Spy, ShowsTheSerialControllerGoingAndKeepsThePty)
{
    SimProcess sim(Joined(kSimArgs, {"--pty"}));
    SpyProcess spy({"--device", sim.First("pty").slave});
    {
        const LibraryLink link(spy.Station());
        ASSERT_EQ(link.Result(), RESULT_OK);
    }
    // The simulator's exit closes the master end of its pty, which the spy notices as its
    // controller going away.
    EXPECT_EQ(sim.Stop(), 0);
    const json closed = spy.ReadUntil(EventNamed("controller closed")).back();
    EXPECT_EQ(closed["session"], 1);
    // A pty's own node is not looked for again: its number goes to the next
    // pty opened, which may be another test's.
    EXPECT_NE(closed["detail"].get<std::string>().find("not looked for again"), std::string::npos)
        << closed;
    // The host still finds its pty, though nothing answers behind it.
    const LibraryLink link(spy.Station());
    // The open must get as far as the probe and fail there for want of a reply.
    EXPECT_EQ(link.Result(), ERR_COMM);
}

TEST(Spy, ClosesTheHostWhenTheControllerIsUnreachable)
{
    std::uint16_t closedPort = 0;
    {
        // Exists just to be given a port. Once it is closed at the end of the block nothing
        // listens there, and a connection is refused.
        const RawListener gone;
        closedPort = gone.Port();
    }
    SpyProcess spy({"--listen", "127.0.0.1:0", "--to", "127.0.0.1:" + std::to_string(closedPort)});
    // The second round shows that a failed session does not end the spy: it accepts another host,
    // tries the controller again and counts on.
    for (int session = 1; session <= 2; ++session) {
        const RawStream host = RawStream::Connect(spy.Station().port);
        EXPECT_EQ(spy.ReadUntil(EventNamed("controller unreachable")).back()["session"], session);
        EXPECT_TRUE(host.Read(1, kLimit).empty());
    }
}

TEST(Spy, TakesANewHostAfterTheHostClosed)
{
    SimProcess sim(Joined(kSimArgs, {"--tcp", "127.0.0.1:0"}));
    SpyProcess spy({"--listen", "127.0.0.1:0", "--to", Address(sim.First("tcp"))});
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        {
            const LibraryLink link(spy.Station());
            ASSERT_EQ(link.Result(), RESULT_OK);
        }
        // The link has to be destroyed before this wait, because closing it is what produces the
        // event.
        const json closed = spy.ReadUntil(EventNamed("host closed")).back();
        EXPECT_EQ(closed["session"], session);
    }
}

TEST(Spy, ShowsTheControllerClosingAndTakesTheNextHost)
{
    // The simulator closes after one reply. The open call's probe uses that up, so the open
    // succeeds and the next call fails.
    SimProcess sim(Joined(kSimArgs, {"--tcp", "127.0.0.1:0", "--close-after", "1"}));
    SpyProcess spy({"--listen", "127.0.0.1:0", "--to", Address(sim.First("tcp"))});
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        LibraryLink link(spy.Station());
        ASSERT_EQ(link.Result(), RESULT_OK);
        // Waiting for the event before the next call makes sure that the connection is already
        // gone. The lines gathered on the way are kept, as they hold the reply that came before
        // the close.
        const std::vector<json> lines = spy.ReadUntil(EventNamed("controller closed"));
        EXPECT_EQ(lines.back()["session"], session);
        EXPECT_TRUE(
            std::any_of(lines.begin(), lines.end(), FrameNamed("to_host", "reply to identity")));
        unsigned char info[3] = {};
        unsigned char flags = 0;
        EXPECT_EQ(
            GetControllerInfo(link.Address(), &info[0], &info[1], &info[2], &flags, link.Handle()),
            ERR_COMM);
    }
}

TEST(Spy, ReplaysItsRawLogAsItShowedTheTraffic)
{
    const ScratchDirectory scratch;
    const std::string log = (scratch.Path() / "traffic.log").string();
    // The noise goes before the reply to 'G', the identity probe of the open call. The log thus
    // holds bytes that are no frame, and the configuration reply stays undisturbed.
    SimProcess sim(Joined(kSimArgs, {"--tcp", "127.0.0.1:0", "--noise", "3", "--fault-on", "G"}));
    SpyProcess spy({"--log", log, "--listen", "127.0.0.1:0", "--to", Address(sim.First("tcp"))});
    {
        LibraryLink link(spy.Station());
        ASSERT_EQ(link.Result(), RESULT_OK);
        unsigned char config[7] = {};
        unsigned char flags = 0;
        EXPECT_EQ(
            GetControllerConfig(link.Address(), &config[0], &config[1], &config[2], &config[3],
                                &config[4], &config[5], &config[6], &flags, link.Handle()),
            RESULT_OK);
    }
    std::vector<json> live;
    // Events are dropped, since the replay is expected to give one line per traffic record and
    // nothing else.
    for (const json& line : spy.ReadUntil(EventNamed("host closed"))) {
        if (line.contains("hex")) {
            live.push_back(line);
        }
    }
    // The spy is stopped first, so the log is no longer being written when the replay reads it.
    EXPECT_EQ(spy.Stop(), 0);

    ChildProcess replay(TALVEX_SPY_PATH, {"--json", "--replay", log});
    std::vector<json> replayed;
    // The output is read to its end before Wait. The other way round, a child with a full pipe
    // would block and not exit.
    std::istringstream lines(replay.ReadRest(kLimit));
    for (std::string line; std::getline(lines, line);) {
        replayed.push_back(json::parse(line));
    }
    EXPECT_EQ(replay.Wait(kLimit), 0);
    // Must stop the test on a mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ(replayed.size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        for (const char* key :
             {"direction", "hex", "frame", "name", "crc_ok", "fields", "reason"}) {
            // A key missing on both sides compares as null with null and passes; one missing on a
            // single side fails. The delay since the request is not among the keys.
            EXPECT_EQ(replayed[i].value(key, json()), live[i].value(key, json())) << key;
        }
    }

    // Without --json the same log is printed as text for people.
    ChildProcess text(TALVEX_SPY_PATH, {"--replay", log});
    const std::string out = text.ReadRest(kLimit);
    // The expected pieces break off around the measured delay, which cannot be known beforehand.
    for (const char* words : {" #1 host>ctl 05 00 47 35 36 | identity | address 0x00 | CRC good",
                              "| reply to identity | address 0x01 status 0x00 info 0A 0B 0C | "
                              "CRC good | ",
                              " ms after the request", "| not a frame: noise before a frame"}) {
        EXPECT_NE(out.find(words), std::string::npos) << words << "\n" << out;
    }
}

}  // namespace
}  // namespace talvex::tools
