// talvexctl: the library's exports from the command line.
#include <Talvex.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "common/release_version.h"
#include "ctl/commands.h"
#include "ctl/session.h"

namespace {

using talvex::ctl::Session;

// Users and scripts read these numbers as a contract, so they must stay in step with the library's
// result codes and Session::kUsageError.
constexpr const char* kFooter =
    R"(Exit status: the library's result code: 0 success, 1 to 15 the controller's
status code, 48 ERR_COMM (no reply), 49 ERR_CRC, 55 ERR_INVALID_HANDLE,
238 ERR_NO_DATA, 255 ERR_INVALID_ARGUMENT; 64 when the command cannot run (a bad
command line, a file that cannot be read or written). Errors name the code and
its meaning on stderr, or in the JSON object with --json.
Byte values are decimal or 0x hex. watch and active run until Ctrl-C, --count or
--seconds, then print a summary; read commands poll with --repeat N.)";

// This tool's release and the release of the library it loaded, which can differ.
std::string VersionText()
{
    // The library packs its version in decimal pairs: 20103 divides into 2, 1 and 3 and prints as
    // 2.1.3.
    const int library = GetLibraryVersion();
    return std::string("talvexctl ") + talvex::tools::kReleaseVersion + ", Talvex library " +
           std::to_string(library / 10000) + "." + std::to_string(library / 100 % 100) + "." +
           std::to_string(library % 100);
}

// Looks through the raw arguments because the error format must be known even when parsing fails.
// The match is exact, and a "--json" given as another option's value counts too.
bool JsonAsked(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--json") {
            return true;
        }
    }
    return false;
}

// CLI11 says "A subcommand is required" when the word given is none: name
// the word, or the words a command did not take.
std::string UsageMessage(CLI::App& app, const CLI::ParseError& error)
{
    const std::vector<std::string> extras = app.remaining();
    // With no leftover words, either no command was given or CLI11's own message describes the
    // problem.
    if (extras.empty()) {
        return app.get_subcommands().empty()
                   ? "a command is required; talvexctl --help lists the commands"
                   : error.what();
    }
    // A leading dash marks an unknown option, which is reported below as unexpected and not as a
    // command.
    if (app.get_subcommands().empty() && !extras.front().starts_with("-")) {
        return "unknown command '" + extras.front() + "'; talvexctl --help lists the commands";
    }
    // Each word is quoted separately: a and b give "unexpected 'a' 'b'".
    std::string words;
    for (const std::string& word : extras) {
        words += (words.empty() ? "'" : " '") + word + "'";
    }
    return "unexpected " + words;
}

// Builds the parser, parses, resolves the target and then runs the session. Command line errors
// return before the session runs.
int Run(int argc, char** argv)
{
    CLI::App app{"Talks to an RFID security portal controller through the Talvex library.",
                 "talvexctl"};
    app.footer(kFooter);
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(1);
    // Leftover words are let through here so that the check after parsing can raise them as an
    // ExtrasError, which UsageMessage then words.
    app.allow_extras();
    // Global options may also follow the subcommand: "talvexctl info --net ...".
    app.fallthrough();
    app.get_formatter()->column_width(30);

    Session session;
    session.AddOptions(app);
    for (const auto& rows : {talvex::ctl::AdministrationCommands(), talvex::ctl::RecordCommands(),
                             talvex::ctl::SettingCommands(), talvex::ctl::OutputCommands(),
                             talvex::ctl::EventCommands()}) {
        talvex::ctl::AddSubcommands(app, session, talvex::ctl::CommandGroups(), rows);
    }

    const bool json = JsonAsked(argc, argv);
    // Help and version requests are also ParseErrors in CLI11, so their handlers must come before
    // the general one, or asking for help would be reported as a usage error.
    try {
        app.parse(argc, argv);
        if (!app.remaining().empty()) {
            throw CLI::ExtrasError(app.remaining());
        }
        session.ResolveTarget();
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        talvex::ctl::PrintUsageError(json, UsageMessage(app, error));
        if (!json) {
            std::cerr << "Run with --help for more information." << std::endl;
        }
        return Session::kUsageError;
    }
    return session.Run();
}

// What was printed must have reached stdout: a full disk or a closed pipe
// is a failure, not a success.
int CheckStdout(int status)
{
    // cout is emptied into stdout first, so that the checks below cover its text too.
    std::cout.flush();
    // ferror catches a write that failed earlier, even if the last flush succeeds. The close comes
    // last because nothing can be printed to stdout afterwards.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::fclose(stdout) != 0) {
        std::cerr << "talvexctl: cannot write standard output: " << std::strerror(errno)
                  << std::endl;
        // An earlier failure keeps its own code: 48 stays 48, and only a 0 is replaced.
        return status == 0 ? Session::kUsageError : status;
    }
    return status;
}

}  // namespace

// An exception that leaves Run is printed here and gives the usage error status; CheckStdout is
// then skipped.
int main(int argc, char** argv)
{
    try {
        return CheckStdout(Run(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "talvexctl: " << error.what() << std::endl;
    }
    return Session::kUsageError;
}
