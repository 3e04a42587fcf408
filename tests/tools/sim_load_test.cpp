// talvex-sim under hostile load: a host that sends without reading, a
// stderr that nobody reads, and the descriptor limit. One host must never
// hold up another; memory and CPU are read from /proc with generous bounds.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Talvex.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "library_link.h"
#include "process_use.h"
#include "raw_stream.h"
#include "sim_process.h"

namespace talvex::tools {
namespace {

using Args = std::vector<std::string>;

constexpr std::chrono::seconds kLimit{10};
const ByteString kIdentity{0x05, 0x00, 0x47, 0x35, 0x36};

// Writes `frame` over and over without blocking until the connection takes
// no more or `most` bytes went; returns how many went.
std::size_t Flood(const RawStream& stream, const ByteString& frame, std::size_t most)
{
    fcntl(stream.Fd(), F_SETFL, fcntl(stream.Fd(), F_GETFL) | O_NONBLOCK);
    ByteString burst;
    while (burst.size() < std::size_t{64} * 1024) {
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    std::size_t sent = 0;
    while (sent < most) {
        const ssize_t written = send(stream.Fd(), burst.data(), burst.size(), MSG_NOSIGNAL);
        if (written <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(written);
    }
    return sent;
}

SimStation StationNumber(const SimProcess& sim, int number)
{
    return sim.Stations().at(static_cast<std::size_t>(number - 1));
}

TEST(SimLoad, HostThatSendsWithoutReadingHoldsUpNoOtherController)
{
    SimProcess sim({"--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--interval", "0"});
    const RawStream flooder = RawStream::Connect(StationNumber(sim, 1).port);
    const std::size_t sent = Flood(flooder, kIdentity, std::size_t{4} * 1024 * 1024);
    RecordProperty("flooded_bytes", std::to_string(sent));
    {
        LibraryLink honest(StationNumber(sim, 2));
        ASSERT_EQ(honest.Result(), RESULT_OK);
        unsigned char info[3] = {};
        unsigned char flags = 0;
        EXPECT_EQ(GetControllerInfo(honest.Address(), &info[0], &info[1], &info[2], &flags,
                                    honest.Handle()),
                  RESULT_OK);
    }
    const ProcessUse use = UseOf(sim.Process().Pid());
    RecordProperty("resident_kib", std::to_string(use.residentKiB));
    RecordProperty("cpu_seconds", std::to_string(use.cpuSeconds));
    EXPECT_LT(use.residentKiB, ResidentBoundKiB(std::size_t{48} * 1024));
    EXPECT_LT(use.cpuSeconds, 5.0);
    // The flooder is answered as it reads: its first reply is there.
    EXPECT_EQ(flooder.Read(8, kLimit).size(), 8U);
}

TEST(SimLoad, StderrThatNobodyReadsFreezesNoController)
{
    SimProcess sim({"--tcp", "127.0.0.1:0", "--interval", "0", "-v"},
                   ChildProcess::StderrTo::kUnreadPipe);
    const RawStream host = RawStream::Connect(sim.First("tcp").port);
    // Each frame with a bad CRC is a log line; together far more than a pipe holds.
    ByteString badFrames;
    for (int i = 0; i < 20000; ++i) {
        badFrames.insert(badFrames.end(), {0x05, 0x00, 0x47, 0x00, 0x00});
    }
    ASSERT_TRUE(host.Write(badFrames));
    ASSERT_TRUE(host.Write(kIdentity));
    EXPECT_EQ(host.Read(8, kLimit).size(), 8U);
    const LibraryLink other(sim.First("tcp"));
    EXPECT_EQ(other.Result(), RESULT_OK);
}

bool StderrCount(const SimProcess& sim, const std::string& text, int count)
{
    const std::string all = sim.Stderr();
    int found = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        ++found;
    }
    return found >= count;
}

TEST(SimLoad, StopsAcceptingAtTheDescriptorLimitWithoutSpinning)
{
    SimProcess sim({"--tcp", "127.0.0.1:0", "--interval", "0"});
    const rlimit limit{16, 16};
    ASSERT_EQ(prlimit(sim.Process().Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    std::vector<RawStream> hosts;
    // Hosts until one is not answered because the simulator said it ran out.
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    bool limitHit = false;
    while (!limitHit && hosts.size() < 40 && std::chrono::steady_clock::now() < deadline) {
        hosts.push_back(RawStream::Connect(sim.First("tcp").port));
        ASSERT_TRUE(hosts.back().Write(kIdentity));
        std::size_t got = 0;
        while (got < 8 && !limitHit && std::chrono::steady_clock::now() < deadline) {
            got += hosts.back().Read(8 - got, std::chrono::milliseconds(20)).size();
            limitHit = got < 8 && StderrCount(sim, "not accepting", 1);
        }
    }
    ASSERT_TRUE(limitHit) << sim.Stderr();
    const double cpuBefore = UseOf(sim.Process().Pid()).cpuSeconds;
    const auto start = std::chrono::steady_clock::now();
    // The simulator looks again after a second and says so again.
    while (!StderrCount(sim, "not accepting", 2) &&
           std::chrono::steady_clock::now() - start < kLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(StderrCount(sim, "not accepting", 2)) << sim.Stderr();
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = UseOf(sim.Process().Pid()).cpuSeconds - cpuBefore;
    EXPECT_LT(cpu, 0.5 * waited + 0.2) << "over " << waited << " s at the limit";
    // A link that closes lets the waiting host in.
    RawStream waiting = std::move(hosts.back());
    hosts.pop_back();
    hosts.clear();
    EXPECT_EQ(waiting.Read(8, kLimit).size(), 8U);
}

}  // namespace
}  // namespace talvex::tools
