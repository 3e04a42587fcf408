// The subcommands of talvexctl: one table per family of exports, one named
// function per row.
#pragma once

#include <span>

#include "ctl/subcommand.h"

namespace talvex::ctl {

std::span<const Subcommand> AdministrationCommands();
std::span<const Subcommand> RecordCommands();
std::span<const Subcommand> SettingCommands();
std::span<const Subcommand> OutputCommands();
std::span<const Subcommand> EventCommands();

// The words that group them: clock, config, stats, read-params and so on.
std::span<const CommandGroup> CommandGroups();

// The address that answered and the status flags, which most replies carry.
void ReportAddressAndFlags(Call& call, unsigned char flags);

// Reports address and flags when `result` is 0; returns `result`.
int Acknowledged(Call& call, int result, unsigned char flags);

// Argument rows used by many commands.
Argument Bytes(std::string name, int count, std::string help);
Argument Value(std::string name, std::string help, unsigned long limit = 255);

}  // namespace talvex::ctl
