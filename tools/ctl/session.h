// The options that every command shares, and the frame each command runs in:
// open the link, make the calls, print the report or the failure, close.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

#include "ctl/connection.h"
#include "ctl/report.h"

namespace talvex::ctl {

class Session {
public:
    // Exit status for a command that cannot be run (a bad command line, a file
    // that cannot be read or written); no result code uses it.
    static constexpr int kUsageError = 64;

    // Adds --net, --com, --device, --auto, --addr, --json and --trace to `app`.
    void AddOptions(CLI::App& app);

    bool Json() const { return json_; }

    // Runs `command` on a fresh connection and returns the result code, which
    // becomes the exit status. On 0 the report is printed, otherwise the
    // failure of the step named by `step` (the command's name by default).
    using Command = std::function<int(Connection&, Report&, std::string& step)>;
    int Run(const std::string& name, const Command& command);

    // The result of the command that ran.
    int result = 0;

private:
    // Turns the link options into a target; throws CLI::ValidationError for
    // a --net without a port.
    void ResolveTarget();

    LinkTarget target_;
    CLI::Option* com_ = nullptr;
    bool auto_ = false;
    std::string net_;
    unsigned address_ = 0;
    bool json_ = false;
    bool trace_ = false;
};

}  // namespace talvex::ctl
