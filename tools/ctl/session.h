// The options that every command shares, and the frame each command runs in:
// open the link, make the calls, print the report or the failure, close.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "ctl/connection.h"
#include "ctl/report.h"
#include "ctl/subcommand.h"

namespace talvex::ctl {

class Session {
public:
    // Exit status for a command that cannot be run (a bad command line, a file
    // that cannot be read or written); no result code uses it.
    static constexpr int kUsageError = 64;

    // Adds --net, --com, --device, --auto, --addr, --json and --trace to `app`.
    void AddOptions(CLI::App& app);

    // Adds --repeat and --interval to a read command.
    static void AddRepeatOptions(CLI::App& command, Arguments& values);

    void Choose(const Subcommand& row, const Arguments& arguments)
    {
        row_ = &row;
        arguments_ = &arguments;
    }

    // Runs the chosen row on a fresh connection and returns the result code,
    // which becomes the exit status. On 0 the report is printed, otherwise
    // the failure of the step the command names (its path by default). With
    // --repeat the command runs that many rounds, one line each.
    int Run();

    // Turns the link options into a target once the line is parsed; throws
    // CLI::ValidationError for a --net that is not HOST:PORT.
    void ResolveTarget();

private:
    int RunOnce(const Subcommand& row, const Arguments& arguments, Connection& connection);
    int Repeat(const Subcommand& row, const Arguments& arguments, Connection& connection);

    const Subcommand* row_ = nullptr;
    const Arguments* arguments_ = nullptr;
    LinkTarget target_;
    CLI::Option_group* link_ = nullptr;
    CLI::Option* com_ = nullptr;
    bool auto_ = false;
    std::string net_;
    unsigned address_ = 0;
    bool json_ = false;
    bool trace_ = false;
};

}  // namespace talvex::ctl
