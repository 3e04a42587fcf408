/*
 * Attaches commands and byte options to a CLI11 parser and converts the parsed numbers for the
 * library. Options write into vectors owned by the caller, and a command's callback later passes
 * its label and function to the session. Both are held by reference, so session and vectors must
 * outlive parsing.
 */
#include "ctl/commands.h"

#include "common/number_text.h"

namespace talvex::ctl {

CLI::App* AddCommand(CLI::App& parent,
                     Session& session,
                     const std::string& name,
                     const std::string& help,
                     Session::Command command)
{
    CLI::App* sub = parent.add_subcommand(name, help);
    // A command directly under the root is labelled by its own name; "set" under "clock" becomes
    // "clock set".
    const std::string label =
        parent.get_parent() == nullptr ? name : parent.get_name() + " " + name;
    sub->callback([&session, label, command = std::move(command)] { session.Run(label, command); });
    return sub;
}

CLI::Option* AddBytes(CLI::App& command,
                      const std::string& name,
                      std::vector<unsigned>& bytes,
                      int count,
                      const std::string& help)
{
    CLI::Option* option = command.add_option(name, bytes, help)->transform(tools::NumberText(255));
    option->required();
    if (count >= 0) {
        option->expected(count);
    } else {
        // A negative count is a minimum: -2 takes two or more values.
        option->expected(-count, CLI::detail::expected_max_vector_size);
    }
    return option;
}

std::vector<std::uint8_t> ToBytes(const std::vector<unsigned>& values)
{
    // Narrowing keeps the low eight bits, so 256 would become 0; AddBytes sets 255 as its limit
    // beforehand.
    return {values.begin(), values.end()};
}

void ReportAddressAndFlags(Report& report, Connection& connection, unsigned char flags)
{
    report.Number("address", *connection.Address());
    report.Number("status_flags", flags);
}

}  // namespace talvex::ctl
