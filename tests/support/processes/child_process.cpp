/*
 * Starts a program with its output redirected, reads its stdout line by line and collects its exit
 * status. The constructor sets up the descriptors and spawns; ReadLine and ReadRest share
 * buffered_, which holds bytes read but not yet returned. Stop and Wait both end in Reap, which
 * stores the result in status_. Once that is set, they return it without waiting again, since a
 * process can be reaped only once.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace talvex::tools {
namespace {

using Clock = std::chrono::steady_clock;

int ExitStatus(int status)
{
    // An exit code of 3 stays 3, while an end by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program,
                           const std::vector<std::string>& args,
                           StderrTo stderrTo)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "talvex-stderr-XXXXXX").string();
    int stderrFd = mkstemp(pattern.data());
    if (stderrFd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    stderrPath_ = pattern;
    // The reading end is kept open but never read: the pipe can then fill up and block the
    // program, whereas a closed end would make its writes fail. The file stays empty in this case.
    if (stderrTo == StderrTo::kUnreadPipe) {
        int stderrPipe[2];
        if (pipe2(stderrPipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        close(stderrFd);
        stderrFd = stderrPipe[1];
        unreadStderr_ = stderrPipe[0];
    }

    // argvText owns the characters that argv points to, so it must not change once the pointers
    // are taken. The list needs the null pointer at its end.
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argvText.size() + 1);
    for (std::string& arg : argvText) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, but the copies made by dup2 are not, so the program keeps its
    // stdout and stderr and none of the pipe's other descriptors.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its writing end, or reading stdout would never reach the end of
    // output.
    close(pipeFds[1]);
    close(stderrFd);
    stdout_ = pipeFds[0];
    if (spawned != 0) {
        close(stdout_);
        throw std::runtime_error("cannot start " + program);
    }
}

ChildProcess::~ChildProcess()
{
    if (!status_) {
        Stop();
    }
    close(stdout_);
    if (unreadStderr_ >= 0) {
        close(unreadStderr_);
    }
    std::filesystem::remove(stderrPath_);
}

void ChildProcess::CloseStdout()
{
    close(stdout_);
    stdout_ = -1;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    while (true) {
        // Looking in the buffer first returns lines that came together without another wait. A
        // chunk "a\nb\nc" yields "a", then "b", while "c" stays until its newline comes or
        // ReadRest takes it.
        if (const std::size_t newline = buffered_.find('\n'); newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{stdout_, POLLIN, 0};
        // Checking for 0 or less also keeps a negative timeout, which would wait without limit,
        // away from poll.
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t count = read(stdout_, chunk, sizeof chunk);
        if (count <= 0) {
            return std::nullopt;
        }
        buffered_.append(chunk, static_cast<std::size_t>(count));
    }
}

std::string ChildProcess::ReadRest(std::chrono::milliseconds limit)
{
    std::string rest;
    // The limit starts anew for each line, so it bounds the wait for the next line and not the
    // whole read.
    while (std::optional<std::string> line = ReadLine(limit)) {
        rest += *line + "\n";
    }
    // An unfinished last line is still in the buffer, as ReadLine returns only lines that have a
    // newline.
    rest += buffered_;
    buffered_.clear();
    return rest;
}

int ChildProcess::Stop(int signal)
{
    if (!status_) {
        Signal(signal);
        Reap(0);
    }
    return *status_;
}

void ChildProcess::Signal(int signal) const
{
    kill(pid_, signal);
}

int ChildProcess::Wait(std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    while (!status_ && Clock::now() < deadline) {
        // Reap gives 0 while the program still runs; the short sleep keeps this loop from
        // spinning.
        if (Reap(WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!status_) {
        // SIGKILL cannot be caught or ignored, so the blocking Reap that follows does not depend
        // on the program's cooperation. The result is then usually 137, or the program's own
        // status if it ended just before.
        kill(pid_, SIGKILL);
        Reap(0);
    }
    return *status_;
}

int ChildProcess::Reap(int options)
{
    int status = 0;
    const pid_t reaped = waitpid(pid_, &status, options);
    // With WNOHANG and a running program waitpid returns 0, and status_ stays empty.
    if (reaped == pid_) {
        status_ = ExitStatus(status);
    }
    return reaped;
}

std::string ChildProcess::Stderr() const
{
    std::ifstream file(stderrPath_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace talvex::tools
