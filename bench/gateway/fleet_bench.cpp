// 255 simulated TCP portals polled every 100 ms by one talvexd: its CPU
// share of one core and its resident memory over the run, beside the goals
// (CPU <= 10 %, RSS <= 32 MB and flat).
// Usage: talvexd_fleet_bench [SECONDS]
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "gateway_process.h"
#include "scratch_directory.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPortals = 255;

// User plus system CPU seconds of a process so far.
double CpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or brackets, so the split
    // starts after the last one: skipping it and one space puts the state, field 3, first.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) {
        fields >> skip;  // state .. cmajflt: fields 3 to 13
    }
    double user = 0;
    double system = 0;
    fields >> user >> system;
    // The two fields are in clock ticks; at 100 ticks a second, 250 user and 50 system ticks make
    // 3.0 seconds.
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Finds the line that begins with the key and a colon and reads the number after it: "VmRSS:
// 20480 kB" gives 20480, as atol skips the blanks and stops at the unit. A missing key or a
// process that is gone gives -1.
long StatusKb(pid_t pid, const std::string& key)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::atol(line.c_str() + key.size() + 1);
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace talvex;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    tools::SimProcess sim(gateway::SimArguments(kPortals, {"--interval", "0", "--backlog", "0"}));
    std::vector<gateway::TestPortal> portals = gateway::SimPortals(sim);
    tools::ScratchDirectory dir;
    const std::string folder = dir.Path().string();
    gateway::GatewayProcess talvexd(folder, gateway::TestConfig(folder, portals, "", 100));
    if (!talvexd.WaitForLog(": link up", 60s, kPortals)) {
        std::cerr << "not every portal came up\n" << talvexd.Process().Stderr();
        return 1;
    }
    const pid_t pid = talvexd.Process().Pid();
    const double cpuStart = CpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    long rssFirst = StatusKb(pid, "VmRSS");
    long rssMax = rssFirst;
    long rssLast = rssFirst;
    for (int s = 0; s < seconds; ++s) {
        std::this_thread::sleep_for(1s);
        rssLast = StatusKb(pid, "VmRSS");
        rssMax = std::max(rssMax, rssLast);
    }
    // The real time is used because the sleeps and the /proc reads take a little longer than the
    // requested seconds; 1.6 CPU seconds over 20 s is 8 %.
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const double cpu = (CpuSeconds(pid) - cpuStart) / wall.count() * 100.0;
    std::cout << kPortals << " portals polled every 100 ms for " << seconds << " s\n";
    std::cout << "  CPU: " << cpu << " % of one core (goal <= 10 %)"
              << (cpu <= 10 ? "" : "  (misses the goal)") << "\n";
    const auto megabytes = [](long kb) { return static_cast<double>(kb) / 1024.0; };
    // The maximum comes from one sample a second, while VmHWM is the kernel's own high-water mark
    // for the process, so it can be higher. The verdict uses the sampled maximum.
    std::cout << "  RSS: first " << megabytes(rssFirst) << " MB, last " << megabytes(rssLast)
              << " MB, max " << megabytes(rssMax) << " MB, peak "
              << megabytes(StatusKb(pid, "VmHWM")) << " MB (goal <= 32 MB, flat)"
              << (rssMax <= 32L * 1024 ? "" : "  (misses the goal)") << "\n";
    // A missed goal only shows in the text; the exit status stays 0.
    return 0;
}
