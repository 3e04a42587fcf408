/*
 * Turns the parsed configuration document into ConsoleSettings, collecting problems in `errors`
 * instead of stopping at the first one. Reading goes from the top-level node through the console
 * table to its portal names and users, each table reader being given the path its table has in the
 * file. A faulty value is reported and reading goes on, so the returned settings can hold
 * incomplete entries; it is `errors`, not the result, that tells whether the configuration was
 * good. A missing console table is no error and leaves the defaults.
 */
#include "console/console_config.h"

#include "config/table_reader.h"

namespace talvex::gateway::console {
namespace {

// Appends the user even when one of its fields was reported, so that later entries are still
// compared with its name.
void ReadUser(const toml::table& table,
              const std::string& file,
              const std::string& path,
              std::vector<std::string>& errors,
              ConsoleSettings& settings)
{
    TableReader reader(table, file, path, errors);
    ConsoleUser user;
    user.name = reader.String("name", true).value_or("");
    user.passwordHash = reader.String("password_hash", true).value_or("");
    // A hash begins with its method's "$id$"; anything else would admit
    // nobody, or fail in a way the login could not tell.
    if (!user.passwordHash.empty() && user.passwordHash[0] != '$') {
        reader.Fail("password_hash",
                    "expected a crypt(3) hash such as mkpasswd prints, \"$y$...\"");
    }
    const std::string role = reader.String("role").value_or("viewer");
    if (const auto parsed = RoleFromName(role)) {
        user.role = *parsed;
    } else {
        reader.Fail("role", "expected \"operator\" or \"viewer\", got \"" + role + "\"");
    }
    // This user joins the list only at the end, so it cannot match itself. A third user of the
    // same name is reported twice, once for each earlier one.
    for (const ConsoleUser& other : settings.users) {
        if (other.name == user.name) {
            reader.Fail("name", "a second user named \"" + user.name + "\"");
        }
    }
    // Only for a name that is present but gave no text; a missing one is left to the required read
    // above.
    if (user.name.empty() && table.contains("name")) {
        reader.Fail("name", "a user needs a name");
    }
    reader.RejectUnknownKeys();
    settings.users.push_back(std::move(user));
}

}  // namespace

ConsoleSettings ReadConsoleSettings(const toml::table& document,
                                    const std::string& file,
                                    std::vector<std::string>& errors)
{
    ConsoleSettings settings;
    const toml::node* node = document.get("console");
    if (node == nullptr) {
        return settings;
    }
    // Has an empty path because "console" is a top-level key; it serves only to report that key.
    TableReader root(document, file, "", errors);
    const toml::table* table = node->as_table();
    if (table == nullptr) {
        root.Fail("console", "expected a table");
        return settings;
    }
    TableReader reader(*table, file, "console", errors);
    settings.enabled = reader.Boolean("enabled").value_or(true);
    settings.chartJsPath = reader.String("chart_js").value_or(settings.chartJsPath);
    settings.secureCookie = reader.Boolean("secure_cookie").value_or(false);
    // From one minute to a week, 10080 minutes; without a value the default idle time stays.
    if (const auto minutes = reader.Integer("session_idle_minutes", 1, std::int64_t{7} * 24 * 60)) {
        settings.sessionIdle = std::chrono::minutes(*minutes);
    }
    if (const toml::node* names = reader.Node("portal_names")) {
        if (const toml::table* list = names->as_table()) {
            for (const auto& [id, name] : *list) {
                if (const auto* text = name.as_string()) {
                    settings.portalNames[std::string(id.str())] = text->get();
                } else {
                    reader.Fail("portal_names",
                                "the name of \"" + std::string(id.str()) + "\" is not a string");
                }
            }
        } else {
            reader.Fail("portal_names", "expected a table of portal id = \"name\"");
        }
    }
    if (const toml::node* users = reader.Node("user")) {
        // The check for an array of tables is what allows as_table() to be dereferenced below
        // without a null test.
        if (const toml::array* list = users->as_array();
            list != nullptr && list->is_array_of_tables()) {
            std::size_t index = 0;
            for (const toml::node& user : *list) {
                ReadUser(*user.as_table(), file, "console.user[" + std::to_string(index++) + "]",
                         errors, settings);
            }
        } else {
            reader.Fail("user", "expected [[console.user]] tables");
        }
    }
    reader.RejectUnknownKeys();
    return settings;
}

}  // namespace talvex::gateway::console
