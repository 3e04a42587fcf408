#include "spy_relay.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <utility>

namespace talvex::bench {
namespace {

// One line of the spy's output, read a byte at a time so that nothing
// behind it is taken from the drain.
bool ReadLine(int fd, std::string& line)
{
    line.clear();
    char byte = 0;
    while (read(fd, &byte, 1) == 1) {
        if (byte == '\n') {
            return true;
        }
        line += byte;
    }
    return false;
}

}  // namespace

SpyRelay SpyRelay::Tcp(std::uint16_t port)
{
    return SpyRelay({"--listen", "127.0.0.1:0", "--to", "127.0.0.1:" + std::to_string(port)});
}

SpyRelay SpyRelay::Serial(const std::string& path)
{
    return SpyRelay({"--device", path});
}

SpyRelay::SpyRelay(const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> words{TALVEX_SPY_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int spawned =
        posix_spawn(&pid_, TALVEX_SPY_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output_ = pipeFds[0];
    if (spawned != 0) {
        pid_ = -1;
        return;
    }
    std::string line;
    while (ReadLine(output_, line) && line != "ready") {
        std::istringstream words(line);
        std::string word;
        std::string medium;
        words >> word >> medium;
        if (word == "listening" && medium == "tcp") {
            std::string host;
            words >> host >> port_;
        } else if (word == "listening") {
            words >> pty_;
        }
    }
    drain_ = std::thread([fd = output_] {
        char chunk[4096];
        while (read(fd, chunk, sizeof chunk) > 0) {
        }
    });
}

SpyRelay::SpyRelay(SpyRelay&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_(std::exchange(other.output_, -1)),
      port_(other.port_),
      pty_(std::move(other.pty_)),
      drain_(std::move(other.drain_))
{
}

SpyRelay::~SpyRelay()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (drain_.joinable()) {
        drain_.join();
    }
    if (output_ >= 0) {
        close(output_);
    }
}

}  // namespace talvex::bench
