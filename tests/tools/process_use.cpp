/*
 * Takes one reading of a process from three places under /proc: status for resident memory, stat
 * for processor time and fd for the open descriptors.
 */
#include "process_use.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace talvex::tools {

ProcessUse UseOf(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    ProcessUse use;
    std::ifstream status(dir + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The value is in kB; stoul skips the blanks before it and stops at the unit. Without
            // such a line the field stays 0.
            use.residentKiB = std::stoul(line.substr(6));
        }
    }
    std::ifstream statFile(dir + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are plain.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        throw std::runtime_error("cannot read " + dir + "/stat");
    }
    // Skips the parenthesis and the blank after it, so the first word read is field 3.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    // State is field 3 of the whole line; utime and stime are 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) {
            user = std::stoull(field);
        } else if (number == 15) {
            system = std::stoull(field);
        }
    }
    // Both counts are in clock ticks: 250 ticks at 100 per second make 2.5 s.
    use.cpuSeconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir + "/fd")) {
        ++use.descriptors;
    }
    return use;
}

}  // namespace talvex::tools
