// talvexctl: the library's exports from the command line.
#include <Talvex.h>
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>

#include "common/release_version.h"
#include "ctl/commands.h"
#include "ctl/session.h"

namespace {

constexpr const char* kFooter =
    R"(Exit status: the library's result code: 0 success, 1 to 15 the controller's
status code, 48 ERR_COMM (no reply), 49 ERR_CRC, 55 ERR_INVALID_HANDLE,
238 ERR_NO_DATA, 255 ERR_INVALID_ARGUMENT; 64 when the command cannot run (a bad
command line, a file that cannot be read or written). Errors name the code and
its meaning on stderr, or in the JSON object with --json.
Byte values are decimal or 0x hex. watch and active run until Ctrl-C, --count or
--seconds, then print a summary.)";

// This tool's release and the release of the library it loaded, which can differ.
std::string VersionText()
{
    const int library = GetLibraryVersion();
    return std::string("talvexctl ") + talvex::tools::kReleaseVersion + ", Talvex library " +
           std::to_string(library / 10000) + "." + std::to_string(library / 100 % 100) + "." +
           std::to_string(library % 100);
}

int Run(int argc, char** argv)
{
    CLI::App app{"Talks to an RFID security portal controller through the Talvex library.",
                 "talvexctl"};
    app.footer(kFooter);
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(1);
    // Global options may also follow the subcommand: "talvexctl info --net ...".
    app.fallthrough();
    app.get_formatter()->column_width(30);

    talvex::ctl::Session session;
    session.AddOptions(app);
    talvex::ctl::AddAdministrationCommands(app, session);
    talvex::ctl::AddRecordCommands(app, session);
    talvex::ctl::AddSettingCommands(app, session);
    talvex::ctl::AddOutputCommands(app, session);
    talvex::ctl::AddEventCommands(app, session);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : talvex::ctl::Session::kUsageError;
    }
    return session.result;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "talvexctl: " << error.what() << std::endl;
    }
    return talvex::ctl::Session::kUsageError;
}
