// Plays controllers and silent devices on the COM ports of a Wine prefix
// while a Windows test program runs:
//
//   wine_com_peer --log FILE [--controller N | --silent N]... -- PROGRAM [ARG]...
//
// COM port N of the prefix named by $WINEPREFIX is the link
// $WINEPREFIX/serial-ports/comN (prepare-prefix.sh points the prefix's ports
// there); ports not named here are absent. Every frame received is appended
// to FILE as one line (played_controller.h); PROGRAM finds FILE under its
// Windows name in TALVEX_PEER_LOG. Exits with PROGRAM's status.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller_answer.h"
#include "played_controller.h"
#include "pty_port.h"

namespace fs = std::filesystem;
using talvex::wine_peer::PtyPort;

namespace {

constexpr int kChildCheckMs = 50;

struct PlayedPort {
    std::unique_ptr<PtyPort> pty;
    bool answers;
};

struct Options {
    fs::path log;
    std::vector<std::pair<int, bool>> ports;  // number, answers
    std::vector<char*> program;
};

Options Parse(int argc, char** argv)
{
    Options options;
    int at = 1;
    for (; at < argc && std::string(argv[at]) != "--"; at += 2) {
        const std::string flag = argv[at];
        if (at + 1 >= argc) {
            throw std::invalid_argument(flag + " needs a value");
        }
        if (flag == "--log") {
            options.log = argv[at + 1];
        } else if (flag == "--controller" || flag == "--silent") {
            options.ports.emplace_back(std::stoi(argv[at + 1]), flag == "--controller");
        } else {
            throw std::invalid_argument("unknown option " + flag);
        }
    }
    options.program.assign(argv + std::min(at + 1, argc), argv + argc);
    if (options.log.empty() || options.program.empty()) {
        throw std::invalid_argument(
            "usage: wine_com_peer --log FILE [--controller N | --silent N]... -- PROGRAM [ARG]...");
    }
    options.program.push_back(nullptr);
    return options;
}

fs::path PortLinks()
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr || *prefix == '\0') {
        throw std::runtime_error("WINEPREFIX is not set");
    }
    fs::path links = fs::path(prefix) / "serial-ports";
    fs::create_directories(links);
    // Links left by an earlier run would make absent ports present.
    for (const fs::directory_entry& entry : fs::directory_iterator(links)) {
        if (entry.path().filename().string().starts_with("com")) {
            fs::remove(entry.path());
        }
    }
    return links;
}

// Wine's drive Z: is the Unix root.
std::string WindowsName(const fs::path& path)
{
    std::string name = "Z:" + fs::absolute(path).string();
    for (char& c : name) {
        if (c == '/') {
            c = '\\';
        }
    }
    return name;
}

pid_t Start(std::vector<char*>& program)
{
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execvp(program.front(), program.data());
        std::perror(program.front());
        _exit(127);
    }
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    return child;
}

int Serve(std::vector<PlayedPort>& ports, std::ofstream& log, pid_t child)
{
    std::vector<pollfd> waits;
    waits.reserve(ports.size());
    for (const PlayedPort& port : ports) {
        waits.push_back({port.pty->MasterFd(), POLLIN, 0});
    }
    for (;;) {
        if (poll(waits.data(), waits.size(), kChildCheckMs) > 0) {
            for (std::size_t i = 0; i < ports.size(); ++i) {
                if ((waits[i].revents & POLLIN) == 0) {
                    continue;
                }
                // The library has the port open and configured: make ready
                // for its next open before it gets any answer.
                ports[i].pty->KeepLineSettable();
                for (const auto& frame : ports[i].pty->ReadFrames()) {
                    log << talvex::wine_peer::LogLine(ports[i].pty->Number(), frame) << std::endl;
                    if (ports[i].answers) {
                        ports[i].pty->Send(talvex::wine_peer::Answer(frame));
                    }
                }
            }
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        Options options = Parse(argc, argv);
        const fs::path links = PortLinks();
        std::vector<PlayedPort> ports;
        for (const auto& [number, answers] : options.ports) {
            ports.push_back(
                {std::make_unique<PtyPort>(number, links / ("com" + std::to_string(number))),
                 answers});
        }
        std::ofstream log(options.log, std::ios::trunc);
        setenv("TALVEX_PEER_LOG", WindowsName(options.log).c_str(), 1);
        return Serve(ports, log, Start(options.program));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wine_com_peer: %s\n", error.what());
        return 2;
    }
}
