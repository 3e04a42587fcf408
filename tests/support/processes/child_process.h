// A program started by a test: stdout through a pipe, stderr into a file,
// stopped by its PID.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace talvex::tools {

class ChildProcess {
public:
    // Where the program's stderr goes: a file that Stderr() reads, or a
    // pipe that nobody reads, for a program whose stderr fills up.
    enum class StderrTo { kFile, kUnreadPipe };

    // Starts `program` with `args`; throws std::runtime_error when it cannot.
    ChildProcess(const std::string& program,
                 const std::vector<std::string>& args,
                 StderrTo stderrTo = StderrTo::kFile);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Stops the program with SIGTERM if it still runs.
    ~ChildProcess();

    // The next line of stdout without its newline; nothing at end of output
    // or when `limit` passes first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit);

    // Everything left on stdout, until the program closes it or `limit` passes.
    std::string ReadRest(std::chrono::milliseconds limit);

    // Sends `signal` and waits; returns the exit status, or 128 + signal.
    int Stop(int signal = SIGTERM);

    // Sends `signal` without waiting.
    void Signal(int signal) const;

    // Waits up to `limit` for the program to end by itself; kills it with
    // SIGKILL when it does not. Returns the exit status, or 128 + signal.
    int Wait(std::chrono::milliseconds limit);

    // Everything the program wrote to stderr so far.
    std::string Stderr() const;

    pid_t Pid() const { return pid_; }
    // Closes the reading end of stdout, as a reader that went away does.
    void CloseStdout();

private:
    int Reap(int options);

    pid_t pid_ = -1;
    int stdout_ = -1;
    int unreadStderr_ = -1;
    std::string stderrPath_;
    std::string buffered_;
    std::optional<int> status_;
};

}  // namespace talvex::tools
