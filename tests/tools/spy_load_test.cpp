// talvex-spy under hostile load: readers that never read or went away, a
// log that cannot be written, descriptor limits, controllers that never
// accept, half-closes and a serial device that is gone. Memory and CPU are
// read from /proc with generous bounds; every wait is for an event.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "library_link.h"
#include "process_use.h"
#include "raw_stream.h"
#include "scratch_directory.h"
#include "sim_process.h"
#include "spy_process.h"

namespace talvex::tools {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

constexpr std::chrono::seconds kLimit{10};
const ByteString kIdentity{0x05, 0x00, 0x47, 0x35, 0x36};

// A fixed seed gives the same bytes in every run. Different seeds for the two directions make sure
// that swapped traffic would not compare equal.
ByteString RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    ByteString bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// Sends `out` on `stream` while it reads `expected` bytes back from it.
ByteString Exchange(const RawStream& stream, const ByteString& out, std::size_t expected)
{
    // Writing needs its own thread: when both ends send megabytes at once and neither reads, all
    // buffers between them fill up and both writes block for good.
    std::thread writer([&] { EXPECT_TRUE(stream.Write(out)); });
    ByteString got = stream.Read(expected, std::chrono::seconds(30));
    writer.join();
    return got;
}

// The bytes of one direction (">" or "<") in a raw log.
std::size_t LoggedBytes(const std::string& path, const std::string& direction)
{
    std::ifstream log(path);
    std::size_t count = 0;
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        std::string seconds;
        std::string session;
        std::string kind;
        // A log line holds the seconds, the session, the kind and then one hex word per byte, so
        // "0.000001 2 > 05 00 47 35 36" adds five for ">". Comments, and lines of another kind,
        // add nothing.
        if (line[0] != '#' && words >> seconds >> session >> kind && kind == direction) {
            for (std::string hex; words >> hex;) {
                ++count;
            }
        }
    }
    return count;
}

// Counts the bytes host to controller in raw log text as it arrives.
class LogCounter {
public:
    void Add(const char* text, std::size_t size)
    {
        // A chunk may end in the middle of a line or even of a hex word, so only text up to a
        // newline is counted. After "0.1 1 > 05 0" nothing is added yet; "0 47" and a newline then
        // bring three bytes.
        pending_.append(text, size);
        std::size_t start = 0;
        for (std::size_t end = pending_.find('\n'); end != std::string::npos;
             start = end + 1, end = pending_.find('\n', start)) {
            if (pending_[start] == '#') {
                continue;
            }
            std::istringstream words(pending_.substr(start, end - start));
            std::string seconds;
            std::string session;
            std::string kind;
            if (words >> seconds >> session >> kind && kind == ">") {
                for (std::string hex; words >> hex;) {
                    ++bytes_;
                }
            }
        }
        // Drops the finished lines and keeps the unfinished rest for the next call, so the text
        // held does not grow with the log.
        pending_.erase(0, start);
    }
    std::size_t Bytes() const { return bytes_; }

private:
    std::string pending_;
    std::size_t bytes_ = 0;
};

// Reads lines of `spy` until one that `done` accepts; false when none comes.
bool AwaitLine(ChildProcess& spy, const std::function<bool(const json&)>& done)
{
    // Lines that are not accepted are used up, so a later call sees only what follows. The time
    // limit applies to each line and not to the whole search.
    while (std::optional<std::string> line = spy.ReadLine(kLimit)) {
        if (done(json::parse(*line))) {
            return true;
        }
    }
    return false;
}

std::function<bool(const json&)> Event(const std::string& what)
{
    // The name is copied into the function, which outlives this call. A line without an "event"
    // field counts as an empty name instead of throwing.
    return [what](const json& line) { return line.value("event", "") == what; };
}

// A spy in front of a raw listener, started by hand for a test that
// controls its stdout.
struct RawSpy {
    explicit RawSpy(const Args& extra) : process(TALVEX_SPY_PATH, Joined(extra))
    {
        // Reads up to "ready" and picks the port out of the "listening" line on the way. The spy
        // chose that port itself, as it was told to listen on port 0.
        while (std::optional<std::string> line = process.ReadLine(kLimit)) {
            const json event = json::parse(*line);
            if (event.value("event", "") == "listening") {
                std::istringstream fields(event["detail"].get<std::string>());
                std::string medium;
                std::string host;
                fields >> medium >> host >> port;
            }
            if (event.value("event", "") == "ready") {
                return;
            }
        }
        throw std::runtime_error("talvex-spy did not get ready: " + process.Stderr());
    }
    // Runs while the struct is still being built, to make the arguments for `process`; of the
    // members it may use only `controllerSide`, which exists by then.
    Args Joined(const Args& extra) const
    {
        Args args{"--json", "--listen", "127.0.0.1:0", "--to",
                  "127.0.0.1:" + std::to_string(controllerSide.Port())};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Must stay above `process`: members are built in the order they are declared, and the command
    // line of the spy needs the port of this listener.
    RawListener controllerSide;
    ChildProcess process;
    std::uint16_t port = 0;
};

TEST(SpyLoad, LogKeepsEveryByteWhileNobodyReadsStdoutAndMemoryStaysBounded)
{
    const ScratchDirectory scratch;
    const std::string log = (scratch.Path() / "raw.log").string();
    RawSpy spy({"--log", log});
    // From here on nobody reads the spy's stdout.
    const RawStream host = RawStream::Connect(spy.port);
    // The spy opens its own connection to the controller side for this host, and the test takes it
    // here.
    const RawStream controller = spy.controllerSide.Accept();
    constexpr std::size_t kEachWay = std::size_t{24} * 1024 * 1024;
    const ByteString up = RandomBytes(kEachWay, 1);
    const ByteString down = RandomBytes(kEachWay, 2);
    // The controller end runs on its own thread, so 24 MiB flow each way at the same time.
    std::thread controllerSide([&] { EXPECT_EQ(Exchange(controller, down, kEachWay), up); });
    EXPECT_EQ(Exchange(host, up, kEachWay), down);
    controllerSide.join();
    // Read while the spy still runs, since its entries under /proc go away with the process.
    const ProcessUse use = UseOf(spy.process.Pid());
    RecordProperty("resident_kib", std::to_string(use.residentKiB));
    EXPECT_LT(use.residentKiB, ResidentBoundKiB(std::size_t{96} * 1024)) << "48 MiB went through";
    EXPECT_EQ(spy.process.Stop(), 0);
    // Counted after the stop, when the spy has written all it had to the log. Output nobody reads
    // on stdout must not cost the log a single byte.
    EXPECT_EQ(LoggedBytes(log, ">"), kEachWay);
    EXPECT_EQ(LoggedBytes(log, "<"), kEachWay);
}

TEST(SpyLoad, SlowLogHoldsForwardingBackAndLosesNothing)
{
    const ScratchDirectory scratch;
    const std::string log = (scratch.Path() / "log.fifo").string();
    // A pipe holds little, so the spy can write its log only as fast as this test reads it. Each
    // byte takes three characters there, which makes about 48 MiB of text for 16 MiB of traffic.
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    // The log's reader is there before the spy opens it, and reads only
    // once traffic flows: meanwhile the spy's log lags behind.
    const int reader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    RawSpy spy({"--log", log});
    const RawStream host = RawStream::Connect(spy.port);
    const RawStream controller = spy.controllerSide.Accept();
    constexpr std::size_t kSent = std::size_t{16} * 1024 * 1024;
    const ByteString bytes = RandomBytes(kSent, 3);
    std::thread hostSide([&] { EXPECT_TRUE(host.Write(bytes)); });
    ByteString received;
    std::thread controllerSide(
        [&] { received = controller.Read(kSent, std::chrono::seconds(60)); });
    LogCounter logged;
    std::size_t mostResident = 0;
    int reads = 0;
    char chunk[1 << 16];
    // This loop is what lets the traffic move on: the sending and receiving threads can finish
    // only while the log is being emptied here. A silence of 60 s ends it, and the counts below
    // then fail.
    while (logged.Bytes() < kSent) {
        pollfd entry{reader, POLLIN, 0};
        if (poll(&entry, 1, 60000) <= 0) {
            break;
        }
        const ssize_t got = read(reader, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        logged.Add(chunk, static_cast<std::size_t>(got));
        // Memory is sampled every 16 reads, so after at most 1 MiB of log text. The highest value
        // counts, because a backlog inside the spy would be gone again by the end.
        if (++reads % 16 == 0) {
            mostResident = std::max(mostResident, UseOf(spy.process.Pid()).residentKiB);
        }
    }
    hostSide.join();
    controllerSide.join();
    close(reader);
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(logged.Bytes(), kSent);
    RecordProperty("most_resident_kib", std::to_string(mostResident));
    EXPECT_LT(mostResident, ResidentBoundKiB(std::size_t{96} * 1024));
}

TEST(SpyLoad, LogGoesOnAfterTheReaderOfStdoutWentAway)
{
    const ScratchDirectory scratch;
    const std::string log = (scratch.Path() / "raw.log").string();
    RawSpy spy({"--log", log});
    // Closes the reading end, so the spy's next writes to stdout fail instead of waiting. It has
    // to go on forwarding and logging all the same.
    spy.process.CloseStdout();
    const RawStream host = RawStream::Connect(spy.port);
    const RawStream controller = spy.controllerSide.Accept();
    // Many small frames, so that printing fails early and often.
    ByteString frames;
    for (int i = 0; i < 4000; ++i) {
        frames.insert(frames.end(), kIdentity.begin(), kIdentity.end());
    }
    std::thread controllerSide(
        [&] { EXPECT_EQ(Exchange(controller, frames, frames.size()), frames); });
    EXPECT_EQ(Exchange(host, frames, frames.size()), frames);
    controllerSide.join();
    EXPECT_EQ(spy.process.Stop(), 0);
    EXPECT_EQ(LoggedBytes(log, ">"), frames.size());
    EXPECT_EQ(LoggedBytes(log, "<"), frames.size());
}

TEST(SpyLoad, LogThatCannotBeWrittenIsSaidAndStopsTheSpy)
{
    const RawListener controllerSide;
    // /dev/full refuses every write with "no space left". No host connects in this test, so what
    // the spy writes on its own at the start must already bring the failure to light.
    ChildProcess spy(TALVEX_SPY_PATH,
                     {"--json", "--log", "/dev/full", "--listen", "127.0.0.1:0", "--to",
                      "127.0.0.1:" + std::to_string(controllerSide.Port())});
    EXPECT_EQ(spy.Wait(kLimit), 1);
    EXPECT_NE(spy.Stderr().find("cannot write /dev/full: No space left on device"),
              std::string::npos)
        << spy.Stderr();
}

TEST(SpyLoad, CapturesThatCannotBeWrittenStopTheSpyToo)
{
    const RawListener controllerSide;
    ChildProcess spy(TALVEX_SPY_PATH, {"--pcap", "/dev/full", "--listen", "127.0.0.1:0", "--to",
                                       "127.0.0.1:" + std::to_string(controllerSide.Port())});
    // No host connects here either, so the capture file must fail with what is written to it at
    // the start.
    EXPECT_EQ(spy.Wait(kLimit), 1);
    EXPECT_NE(spy.Stderr().find("cannot write /dev/full"), std::string::npos) << spy.Stderr();
}

TEST(SpyLoad, StopsAcceptingAtTheDescriptorLimitWithoutSpinning)
{
    RawSpy spy({"--idle-timeout", "2"});
    const rlimit limit{24, 24};
    // Set from outside once the spy is running. What it has open stays open; only new descriptors
    // are refused from 24 on.
    ASSERT_EQ(prlimit(spy.process.Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    // Hosts until the spy runs out of descriptors; each also costs one to
    // the controller, which this test accepts.
    std::vector<RawStream> hosts;
    std::vector<RawStream> controllers;
    bool limitHit = false;
    // Each session takes two descriptors in the spy, so 30 hosts would need 60 and the limit is
    // met well before the loop runs out.
    while (!limitHit && hosts.size() < 30) {
        hosts.push_back(RawStream::Connect(spy.port));
        while (std::optional<std::string> line = spy.process.ReadLine(kLimit)) {
            const json event = json::parse(*line);
            // A connected host means a controller connection to accept, which is kept so that the
            // session lives on and holds its descriptors.
            if (event.value("event", "") == "connected") {
                controllers.push_back(spy.controllerSide.Accept());
                break;
            }
            // Descriptors can run out at either step, when the spy accepts the host or when it
            // opens the connection to the controller, so both events count as the limit.
            if (event.value("event", "") == "not accepting" ||
                event.value("event", "") == "controller unreachable") {
                limitHit = true;
                break;
            }
        }
    }
    ASSERT_TRUE(limitHit);
    const double cpuBefore = UseOf(spy.process.Pid()).cpuSeconds;
    const auto start = std::chrono::steady_clock::now();
    // The idle sessions end after 2 s, which frees descriptors; a host
    // waiting in the backlog gets its session then.
    ASSERT_TRUE(AwaitLine(spy.process, Event("idle")));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = UseOf(spy.process.Pid()).cpuSeconds - cpuBefore;
    RecordProperty("cpu_seconds_while_at_limit", std::to_string(cpu));
    // For a wait of 2 s the bound is 1.2 s of processor time. A loop that keeps being woken by the
    // host it cannot accept would use nearly the full 2 s.
    EXPECT_LT(cpu, 0.5 * waited + 0.2) << "over " << waited << " s at the limit";
}

TEST(SpyLoad, RefusesHostsBeyondTheSessionCap)
{
    RawSpy spy({"--max-sessions", "2"});
    const RawStream first = RawStream::Connect(spy.port);
    const RawStream second = RawStream::Connect(spy.port);
    // The kernel completes this connect before the spy has a say, so the refusal shows in the
    // event and in a read that brings nothing, not in a failed connect.
    const RawStream third = RawStream::Connect(spy.port);
    ASSERT_TRUE(AwaitLine(spy.process, Event("host refused")));
    EXPECT_TRUE(third.Read(1, kLimit).empty());
}

// A controller whose accept queue is full: connects to it never complete.
struct FullController {
    // With a backlog of 0, Linux still queues one connection. The filler takes that place and is
    // never accepted, so it has to stay open as long as the controller should look full.
    FullController() : listener(0), filler(RawStream::Connect(listener.Port())) {}
    RawListener listener;
    RawStream filler;
};

TEST(SpyLoad, ConnectThatNeverCompletesTimesOutAndClosesTheHost)
{
    const FullController controller;
    SpyProcess spy({"--listen", "127.0.0.1:0", "--to",
                    "127.0.0.1:" + std::to_string(controller.listener.Port()), "--connect-timeout",
                    "1000"});
    // Taken before the host connects, so the measured time cannot come out shorter than the spy's
    // own wait. The lower bound of 900 ms leaves some slack below the 1000 ms asked for.
    const auto start = std::chrono::steady_clock::now();
    const RawStream host = RawStream::Connect(spy.Station().port);
    const json event = spy.ReadUntil(EventNamed("controller unreachable")).back();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(event["detail"].get<std::string>().find("no connection within 1000 ms"),
              std::string::npos)
        << event;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_TRUE(host.Read(1, kLimit).empty());
}

TEST(SpyLoad, HostThatResetsWhileTheSpyConnectsEndsItsSessionAtOnce)
{
    const FullController controller;
    // With a timeout of a whole minute, only the reset of the host can be what ends the session in
    // time.
    SpyProcess spy({"--listen", "127.0.0.1:0", "--to",
                    "127.0.0.1:" + std::to_string(controller.listener.Port()), "--connect-timeout",
                    "60000"});
    const double cpuBefore = UseOf(spy.Process().Pid()).cpuSeconds;
    {
        const RawStream host = RawStream::Connect(spy.Station().port);
        // Lingering switched on with a time of 0 makes close send a reset instead of an orderly
        // end, here when the host leaves its block.
        const linger reset{1, 0};
        ASSERT_EQ(setsockopt(host.Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    }
    const json event = spy.ReadUntil(EventNamed("host closed")).back();
    EXPECT_EQ(event["session"], 1);
    // A hang-up is reported again and again until the descriptor is dealt with, so a spy that
    // overlooked it while connecting would show up here as processor time.
    EXPECT_LT(UseOf(spy.Process().Pid()).cpuSeconds - cpuBefore, 0.5);
}

TEST(SpyLoad, BurstOfHostsMeetsNoFullBacklog)
{
    SimProcess sim({"--tcp", "127.0.0.1:0", "--interval", "0"});
    SpyProcess spy({"--listen", "127.0.0.1:0", "--to",
                    sim.First("tcp").host + ":" + std::to_string(sim.First("tcp").port),
                    "--max-sessions", "1000"});
    constexpr int kHosts = 300;
    std::vector<RawStream> hosts;
    hosts.reserve(kHosts);
    // All 300 connects come before the first request, so they pile up at the listener as fast as
    // the test can make them. The session cap of 1000 is out of the way.
    for (int i = 0; i < kHosts; ++i) {
        hosts.push_back(RawStream::Connect(spy.Station().port));
    }
    for (const RawStream& host : hosts) {
        ASSERT_TRUE(host.Write(kIdentity));
    }
    for (const RawStream& host : hosts) {
        EXPECT_EQ(host.Read(8, kLimit).size(), 8U);
        // A connect that met a full backlog had its SYN sent again.
        tcp_info info{};
        socklen_t length = sizeof info;
        ASSERT_EQ(getsockopt(host.Fd(), IPPROTO_TCP, TCP_INFO, &info, &length), 0);
        EXPECT_EQ(info.tcpi_total_retrans, 0U);
    }
}

TEST(SpyLoad, HalfCloseIsPassedOnAndTheReplyComesBack)
{
    SimProcess sim({"--tcp", "127.0.0.1:0", "--interval", "0"});
    const std::uint16_t direct = sim.First("tcp").port;
    SpyProcess spy({"--listen", "127.0.0.1:0", "--to", "127.0.0.1:" + std::to_string(direct)});
    // The same steps run against the simulator first, which shows that it answers after a
    // half-close by itself; a failure in the second turn then belongs to the spy.
    for (const std::uint16_t port : {direct, spy.Station().port}) {
        SCOPED_TRACE(port == direct ? "straight to the simulator" : "through the spy");
        const RawStream host = RawStream::Connect(port);
        ASSERT_TRUE(host.Write(kIdentity));
        // Ends only the sending side of the host. The spy must pass this end on to the controller
        // and still keep the way back open for the reply.
        ASSERT_EQ(shutdown(host.Fd(), SHUT_WR), 0);
        EXPECT_EQ(host.Read(8, kLimit).size(), 8U);
        EXPECT_TRUE(host.Read(1, kLimit).empty()) << "the end follows the reply";
    }
    const std::vector<json> lines = spy.ReadUntil(EventNamed("controller closed"));
    EXPECT_TRUE(
        std::any_of(lines.begin(), lines.end(), FrameNamed("to_host", "reply to identity")));
}

TEST(SpyLoad, HostBytesWhileTheDeviceIsGoneAreDroppedAndCountedOnce)
{
    const ScratchDirectory scratch;
    const std::string device = (scratch.Path() / "controller").string();
    const std::string hostSide = (scratch.Path() / "host").string();
    // Held by pointer, since the simulator is stopped and later replaced by a new one on the same
    // link.
    auto sim = std::make_unique<SimProcess>(Args{"--pty", "--link", device, "--interval", "0"});
    SpyProcess spy({"--device", device, "--link", hostSide});
    const RawStream host = RawStream::OpenDevice(hostSide);
    EXPECT_EQ(sim->Stop(), 0);
    // Waits until the spy has noticed the loss; bytes sent sooner could still count as forwarded
    // to the old controller.
    spy.ReadUntil(EventNamed("controller closed"));
    constexpr std::size_t kSent = std::size_t{8} * 1024 * 1024;
    // The write can finish only if the spy keeps reading from the host, as a pty holds far less
    // than 8 MiB. The bytes must be thrown away and not stored for later, which the memory bound
    // below checks.
    ASSERT_TRUE(host.Write(ByteString(kSent, 0x05)));
    EXPECT_LT(UseOf(spy.Process().Pid()).residentKiB, ResidentBoundKiB(std::size_t{48} * 1024));
    // The simulator back on the same link: the count, then a new session.
    sim = std::make_unique<SimProcess>(Args{"--pty", "--link", device, "--interval", "0"});
    const std::vector<json> lines = spy.ReadUntil(EventNamed("connected"));
    for (const json& line : lines) {
        // Records of forwarded data carry a "direction", so none may appear between the loss and
        // the new session.
        EXPECT_FALSE(line.contains("direction")) << "recorded as forwarded: " << line;
    }
    const auto dropped = std::find_if(lines.begin(), lines.end(), EventNamed("dropped"));
    ASSERT_NE(dropped, lines.end());
    // One event carries the whole sum, 8388608 bytes, and not one event for each read.
    EXPECT_EQ((*dropped)["detail"], std::to_string(kSent) + " bytes dropped: no controller");
    EXPECT_EQ(lines.back()["session"], 2);
    ASSERT_TRUE(host.Write(kIdentity));
    EXPECT_EQ(host.Read(8, kLimit).size(), 8U);
}

TEST(SpyLoad, ReplayWaitsForItsReaderAndDropsNothing)
{
    const ScratchDirectory scratch;
    const std::string log = (scratch.Path() / "big.log").string();
    constexpr int kSessions = 40000;
    {
        std::ofstream out(log);
        out << "# talvex-spy raw log\n# start 1773480413.000000\n";
        // Sessions that never end, one frame each: every one stays open.
        for (int i = 0; i < kSessions; ++i) {
            // Writes one line per session, from "0.000000 1" to "0.039999 40000". The width
            // applies only to the next value and has to be set each time; the fill character
            // stays.
            out << "0." << std::setw(6) << std::setfill('0') << i % 1000000 << " " << i + 1
                << " > 05 00 47 35 36\n";
        }
    }
    ChildProcess replay(TALVEX_SPY_PATH, {"--json", "--replay", log});
    int records = 0;
    // The replay can print far more than a pipe holds, so it has to wait for this loop. Every
    // record must arrive, unlike in live use, where an unread stdout may not hold up the traffic.
    while (std::optional<std::string> line = replay.ReadLine(kLimit)) {
        if (json::parse(*line).value("name", "") == "identity") {
            ++records;
        }
    }
    EXPECT_EQ(replay.Wait(kLimit), 0);
    EXPECT_EQ(records, kSessions);
}

}  // namespace
}  // namespace talvex::tools
