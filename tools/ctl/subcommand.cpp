/*
 * Turns rows of subcommand data into CLI11 commands. For each row the parent group is found or
 * made, an Arguments object is created in a process-wide store, and the options are bound to its
 * vectors. Parsing fills those vectors, then the row's check may add derived values, and the last
 * callback hands row and values to the session. The callbacks refer to the session and the rows
 * without copying them, so both must outlive the parse.
 */
#include "ctl/subcommand.h"

#include <algorithm>
#include <deque>
#include <sstream>

#include "common/number_text.h"
#include "ctl/session.h"

namespace talvex::ctl {
namespace {

// The const lookups return these by reference, so a name that was not given reads as empty without
// adding a map entry.
const std::vector<unsigned long> kNoNumbers;
const std::vector<std::string> kNoWords;

// Every parsed row keeps its values here for the life of the process, so
// CLI11 can bind to them.
std::deque<Arguments>& ArgumentStore()
{
    // A deque leaves references to its elements valid when emplace_back adds another; a vector
    // could move them and break the bindings already made.
    static std::deque<Arguments> store;
    return store;
}

void AddArgument(CLI::App& command, Arguments& values, const Argument& argument)
{
    CLI::Option* option = nullptr;
    switch (argument.kind) {
        case Argument::Kind::kNumbers:
            option =
                command.add_option(argument.name, values.Numbers(argument.name), argument.help)
                    ->transform(tools::NumberText(argument.limit));
            break;
        case Argument::Kind::kWords:
            option = command.add_option(argument.name, values.Words(argument.name), argument.help);
            break;
        case Argument::Kind::kFlag:
            command.add_flag_callback(
                argument.name, [&values, name = argument.name] { values.Numbers(name) = {1}; },
                argument.help);
            // Leaves early because `option` is still null here, and a flag has no value count to
            // set.
            return;
    }
    if (argument.least > 0) {
        option->required();
    }
    // An optional argument still needs a value once it is named, so a least of 0 becomes 1. With
    // least 0 and most 1 it takes exactly one value or is absent.
    const int least = std::max(argument.least, 1);
    if (argument.most == least) {
        // A vector takes every word that follows unless told its count is all.
        option->expected(least)->allow_extra_args(false);
    } else {
        option->expected(least,
                         argument.most < 0 ? CLI::detail::expected_max_vector_size : argument.most);
    }
    if (!argument.fallback.empty()) {
        // Changes only the help text. The bound vector stays empty, so code reading the value
        // supplies its own fallback.
        option->default_str(argument.fallback);
    }
    if (argument.name.starts_with("-")) {
        option->type_name(argument.kind == Argument::Kind::kNumbers ? "N" : "TEXT");
    }
}

// The group a path's first word names, made once.
CLI::App& Parent(CLI::App& app, std::span<const CommandGroup> groups, const std::string& path)
{
    // "config set" yields the group "config"; "info" has no space and goes straight under the app.
    const std::size_t space = path.find(' ');
    if (space == std::string::npos) {
        return app;
    }
    const std::string group = path.substr(0, space);
    for (CLI::App* existing :
         app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == group; })) {
        return *existing;
    }
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const CommandGroup& g) { return g.name == group; });
    CLI::App* made = app.add_subcommand(group, found == groups.end() ? "" : found->help);
    // A group does nothing by itself, so naming it without a subcommand is a parse error.
    made->require_subcommand(1);
    return *made;
}

}  // namespace

const std::vector<unsigned long>& Arguments::Numbers(const std::string& name) const
{
    const auto found = numbers_.find(name);
    return found == numbers_.end() ? kNoNumbers : found->second;
}

const std::vector<std::string>& Arguments::Words(const std::string& name) const
{
    const auto found = words_.find(name);
    return found == words_.end() ? kNoWords : found->second;
}

unsigned long Arguments::Number(const std::string& name, unsigned long fallback) const
{
    const std::vector<unsigned long>& values = Numbers(name);
    return values.empty() ? fallback : values.front();
}

int Arguments::Int(const std::string& name, std::size_t index) const
{
    const std::vector<unsigned long>& values = Numbers(name);
    // A missing value reads as 0, the same as a given 0; Given tells the two apart for index 0.
    return index < values.size() ? static_cast<int>(values[index]) : 0;
}

std::vector<std::uint8_t> Arguments::Bytes(const std::string& name) const
{
    const std::vector<unsigned long>& values = Numbers(name);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(values.size());
    for (const unsigned long value : values) {
        // Keeps the low byte only, so values pass unchanged only up to 255.
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::string Arguments::Text(const std::string& name) const
{
    std::string text;
    for (const std::string& word : Words(name)) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

bool Arguments::Given(const std::string& name) const
{
    return !Numbers(name).empty() || !Words(name).empty();
}

void AddSubcommands(CLI::App& app,
                    Session& session,
                    std::span<const CommandGroup> groups,
                    std::span<const Subcommand> rows)
{
    for (const Subcommand& row : rows) {
        CLI::App& parent = Parent(app, groups, row.path);
        // Without a space rfind returns npos, and npos + 1 wraps to 0, so "info" stays whole;
        // "config set" is cut at 7 and gives "set".
        const std::string name = row.path.substr(row.path.rfind(' ') + 1);
        CLI::App* command = parent.add_subcommand(name, row.help);
        Arguments& values = ArgumentStore().emplace_back();
        for (const Argument& argument : row.arguments) {
            AddArgument(*command, values, argument);
        }
        if (row.repeatable) {
            session.AddRepeatOptions(*command, values);
        }
        if (row.check != nullptr) {
            command->parse_complete_callback([&values, check = row.check] { check(values); });
        }
        command->callback([&session, &row, &values] { session.Choose(row, values); });
    }
}

}  // namespace talvex::ctl
