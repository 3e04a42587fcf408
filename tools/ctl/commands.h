// The subcommands of talvexctl, one function per family of exports.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "ctl/session.h"

namespace talvex::ctl {

void AddAdministrationCommands(CLI::App& app, Session& session);
void AddRecordCommands(CLI::App& app, Session& session);
void AddSettingCommands(CLI::App& app, Session& session);
void AddOutputCommands(CLI::App& app, Session& session);
void AddEventCommands(CLI::App& app, Session& session);

// Adds subcommand `name` to `parent`; running it runs `command` in the session.
CLI::App* AddCommand(CLI::App& parent,
                     Session& session,
                     const std::string& name,
                     const std::string& help,
                     Session::Command command);

// A positional list of byte values (decimal or 0x hex), exactly `count`
// long, or at least `count` when `count` is negative.
CLI::Option* AddBytes(CLI::App& command,
                      const std::string& name,
                      std::vector<unsigned>& bytes,
                      int count,
                      const std::string& help);

std::vector<std::uint8_t> ToBytes(const std::vector<unsigned>& values);

// The address that answered and the status flags, which most replies carry.
void ReportAddressAndFlags(Report& report, Connection& connection, unsigned char flags);

}  // namespace talvex::ctl
