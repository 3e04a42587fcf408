// A talvexctl subcommand is one row: its path, its help, its arguments and
// the named function that runs it. The rows of every family are added to the
// command line in one place, so no command builds CLI11 options by hand.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "ctl/connection.h"
#include "ctl/report.h"

namespace talvex::ctl {

class Session;

// One argument or option of a subcommand.
struct Argument {
    enum class Kind {
        kNumbers,  // byte or word values, decimal or 0x hex, up to `limit`
        kWords,    // text, as typed
        kFlag,     // an option without a value; counted as 1 when given
    };
    std::string name;  // "BYTES" for a positional, "--interval" for an option
    std::string help;
    Kind kind = Kind::kNumbers;
    unsigned long limit = 255;
    int least = 1;              // values at least; 0 makes the argument optional
    int most = 1;               // values at most; -1 for no limit
    std::string fallback = {};  // shown as the default of an optional option
};

// The values given for one subcommand, by argument name. Checks may add
// derived values under names of their own (the bytes of a file, say).
class Arguments {
public:
    std::vector<unsigned long>& Numbers(const std::string& name) { return numbers_[name]; }
    std::vector<std::string>& Words(const std::string& name) { return words_[name]; }
    const std::vector<unsigned long>& Numbers(const std::string& name) const;
    const std::vector<std::string>& Words(const std::string& name) const;

    // The first value, or `fallback` when none was given.
    unsigned long Number(const std::string& name, unsigned long fallback = 0) const;
    int Int(const std::string& name, std::size_t index = 0) const;
    std::vector<std::uint8_t> Bytes(const std::string& name) const;
    // The words joined by single spaces.
    std::string Text(const std::string& name) const;
    bool Given(const std::string& name) const;

private:
    std::map<std::string, std::vector<unsigned long>> numbers_;
    std::map<std::string, std::vector<std::string>> words_;
};

// What a subcommand's function works with.
struct Call {
    Connection& connection;
    Report& report;
    const Arguments& arguments;
    bool json;
    std::string step;  // the step a failure is reported under; the command's path by default

    unsigned char* Address() { return connection.Address(); }
    int Handle() const { return connection.Handle(); }
};

struct Subcommand {
    std::string path;  // "info", "config set"
    std::string help;
    std::vector<Argument> arguments;
    int (*run)(Call&);
    // Runs once the command line is parsed: checks what CLI11 cannot and adds
    // derived values; throws CLI::ValidationError.
    void (*check)(Arguments&) = nullptr;
    // A read that --repeat may poll.
    bool repeatable = false;
};

// A word that groups subcommands ("clock" for "clock get" and "clock set").
struct CommandGroup {
    std::string name;
    std::string help;
};

// Adds the groups and the rows to `app`; the row the command line names is
// chosen in `session`, which runs it once the whole line is parsed.
void AddSubcommands(CLI::App& app,
                    Session& session,
                    std::span<const CommandGroup> groups,
                    std::span<const Subcommand> rows);

}  // namespace talvex::ctl
