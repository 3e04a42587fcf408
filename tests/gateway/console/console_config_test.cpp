/*
 * Parses TOML text in memory and passes the table to ReadConsoleSettings, which returns the
 * settings and appends its complaints to a vector. The tests look at either the settings or the
 * complaints, through one helper. Good input must leave the vector empty, and each bad text must
 * give a single error that starts with the file name, line and key. No file is read: the name
 * talvexd.toml is just a label given to the parser and the reader.
 */
#include "console/console_config.h"

#include <gtest/gtest.h>

namespace talvex::gateway::console {
namespace {

// Returns the errors and, when the caller passes a pointer, also hands over the settings. Tests of
// bad input leave the pointer null.
std::vector<std::string> Errors(const std::string& text, ConsoleSettings* settings = nullptr)
{
    const toml::table document =
        toml::parse(std::string_view(text), std::string_view("talvexd.toml"));
    std::vector<std::string> errors;
    ConsoleSettings read = ReadConsoleSettings(document, "talvexd.toml", errors);
    if (settings != nullptr) {
        *settings = std::move(read);
    }
    return errors;
}

TEST(ConsoleConfig, ReadsEveryKey)
{
    ConsoleSettings settings;
    const auto errors = Errors(
        "[console]\n"
        "enabled = false\n"
        "chart_js = \"/opt/chart.min.js\"\n"
        "session_idle_minutes = 30\n"
        "secure_cookie = true\n"
        "portal_names = { p1 = \"<script>\", p2 = \"North exit\" }\n"
        "[[console.user]]\nname = \"ana\"\npassword_hash = \"$y$j9T$abc\"\nrole = \"operator\"\n"
        "[[console.user]]\nname = \"desk\"\npassword_hash = \"$6$salt$hash\"\n",
        &settings);
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.chartJsPath, "/opt/chart.min.js");
    EXPECT_EQ(settings.sessionIdle, std::chrono::minutes(30));
    EXPECT_TRUE(settings.secureCookie);
    // The markup comes back unchanged. The reader does not escape names, so whatever puts them on
    // a page has to.
    EXPECT_EQ(settings.portalNames.at("p1"), "<script>");
    ASSERT_EQ(settings.users.size(), 2U);
    EXPECT_EQ(settings.users[0].role, Role::Operator);
    EXPECT_EQ(settings.users[1].role, Role::Viewer);  // the default role
}

// A document without a [console] table is not an error. The console is then enabled but has no
// users from the file.
TEST(ConsoleConfig, NoTableMeansTheDefaultsAndNoUsers)
{
    ConsoleSettings settings;
    EXPECT_TRUE(Errors("[gateway]\nsite = \"s\"\n", &settings).empty());
    EXPECT_TRUE(settings.enabled);
    EXPECT_TRUE(settings.users.empty());
    EXPECT_FALSE(settings.secureCookie);
}

struct ConfigCase {
    const char* name;
    const char* text;
    const char* error;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConfigCase. Failures then show the case name instead of the raw bytes of the struct.
void PrintTo(const ConfigCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConsoleConfigError : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConsoleConfigError, NamesFileLineAndKey)
{
    const auto errors = Errors(GetParam().text);
    // The count is asserted first because the next line reads element 0.
    ASSERT_EQ(errors.size(), 1U) << (errors.empty() ? "no error" : errors.back());
    EXPECT_EQ(errors[0].rfind(GetParam().error, 0), 0U) << errors[0];
}

const ConfigCase kConfigCases[] = {
    {"not_a_table", "console = 1\n", "talvexd.toml:1: console: expected a table"},
    {"unknown_key", "[console]\ntheme = \"dark\"\n", "talvexd.toml:2: console.theme:"},
    {"idle_zero", "[console]\nsession_idle_minutes = 0\n",
     "talvexd.toml:2: console.session_idle_minutes: expected 1"},
    {"names_not_a_table", "[console]\nportal_names = \"p1\"\n",
     "talvexd.toml:2: console.portal_names: expected a table"},
    {"name_not_text", "[console]\nportal_names = { p1 = 7 }\n",
     "talvexd.toml:2: console.portal_names: the name of"},
    {"user_without_hash", "[[console.user]]\nname = \"ana\"\n",
     "talvexd.toml:1: console.user[0]: missing key password_hash"},
    {"plain_password", "[[console.user]]\nname = \"ana\"\npassword_hash = \"secret\"\n",
     "talvexd.toml:3: console.user[0].password_hash: expected a crypt(3) hash"},
    {"unknown_role",
     "[[console.user]]\nname = \"ana\"\npassword_hash = \"$6$s$h\"\nrole = \"admin\"\n",
     "talvexd.toml:4: console.user[0].role: expected \"operator\" or \"viewer\""},
    {"two_users_one_name",
     "[[console.user]]\nname = \"ana\"\npassword_hash = \"$6$s$h\"\n"
     "[[console.user]]\nname = \"ana\"\npassword_hash = \"$6$s$g\"\n",
     "talvexd.toml:5: console.user[1].name: a second user named \"ana\""},
    {"user_key_misspelt",
     "[[console.user]]\nname = \"ana\"\npassword_hash = \"$6$s$h\"\npasword = \"x\"\n",
     "talvexd.toml:4: console.user[0].pasword:"},
    {"users_not_tables", "[console]\nuser = [\"ana\"]\n",
     "talvexd.toml:2: console.user: expected [[console.user]]"},
};
// The case name becomes part of the test name, so it must be unique and use just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Errors,
                         ConsoleConfigError,
                         ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvex::gateway::console
