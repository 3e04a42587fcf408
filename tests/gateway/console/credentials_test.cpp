/*
 * Checks who Credentials lets in, using real libcrypt hashes made at run time. A login without a
 * user name goes to the token check given as a function, and one with a user name goes to that
 * user's password hash. The table tries both routes, along with crossed secrets and hashes that no
 * password can match. ConstantTimeEqual, which the token check uses, is tested separately.
 */
#include "console/credentials.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <memory>

namespace talvex::gateway::console {
namespace {

std::string HashOf(const std::string& password, const char* prefix)
{
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // The prefix picks the hash method, and a count of 0 its default cost. Without random bytes
    // passed in, libcrypt draws its own, so the hash differs from run to run.
    EXPECT_NE(crypt_gensalt_rn(prefix, 0, nullptr, 0, salt, sizeof salt), nullptr);
    // crypt_data is tens of kilobytes, hence the heap. The result of crypt_r points into it and is
    // copied to the returned string before it is freed.
    auto data = std::make_unique<crypt_data>();
    return crypt_r(password.c_str(), salt, data.get());
}

struct LoginCase {
    const char* name;
    std::string user;
    std::string secret;
    bool admitted;
    Role role;
};

void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class CredentialsTest : public ::testing::TestWithParam<LoginCase> {};

// Built once and shared by the cases, since password hashing is slow by design.
const Credentials& Fixture()
{
    static const Credentials credentials(
        [](const std::string& secret) { return ConstantTimeEqual(secret, "s3cret-token"); },
        {ConsoleUser{"ana", HashOf("ana password", "$y$"), Role::Operator},
         ConsoleUser{"ben", HashOf("ben password", "$6$"), Role::Viewer},
         ConsoleUser{"locked", "*", Role::Operator}, ConsoleUser{"broken", "$6$", Role::Operator}});
    return credentials;
}

TEST_P(CredentialsTest, AdmitsExactlyTheRightSecrets)
{
    const LoginCase& c = GetParam();
    const auto identity = Fixture().Check(c.user, c.secret);
    ASSERT_EQ(identity.has_value(), c.admitted);
    if (c.admitted) {
        EXPECT_EQ(identity->role, c.role);
        // A token login has no user name and is reported as "token".
        EXPECT_EQ(identity->user, c.user.empty() ? "token" : c.user);
    }
}

// Role is not compared in the refused rows. A stored "*" is no valid hash, so even the password
// "*" must fail.
const LoginCase kLoginCases[] = {
    {"token", "", "s3cret-token", true, Role::Operator},
    {"token_with_one_more_byte", "", "s3cret-token!", false, Role::Viewer},
    {"token_prefix", "", "s3cret", false, Role::Viewer},
    {"empty_secret_without_user", "", "", false, Role::Viewer},
    {"yescrypt_user", "ana", "ana password", true, Role::Operator},
    {"sha512crypt_user_is_viewer", "ben", "ben password", true, Role::Viewer},
    {"wrong_password", "ana", "ben password", false, Role::Viewer},
    {"token_as_a_users_password", "ana", "s3cret-token", false, Role::Viewer},
    {"unknown_user", "carl", "ana password", false, Role::Viewer},
    {"locked_user", "locked", "*", false, Role::Viewer},
    {"malformed_hash", "broken", "", false, Role::Viewer},
};
INSTANTIATE_TEST_SUITE_P(Logins,
                         CredentialsTest,
                         ::testing::ValuesIn(kLoginCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no token check configured, an empty user and secret must not pass as a match of nothing
// with nothing.
TEST(CredentialsWithoutToken, AdmitNoTokenLoginEvenAnEmptyOne)
{
    const Credentials credentials(nullptr, {});
    EXPECT_FALSE(credentials.Check("", ""));
    EXPECT_FALSE(credentials.Check("", "anything"));
}

TEST(ConstantTimeEqual, ComparesWholeStrings)
{
    EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
    // A shared prefix is not equality; lengths must agree as well.
    EXPECT_FALSE(ConstantTimeEqual("abc", "abcd"));
    EXPECT_FALSE(ConstantTimeEqual("", "a"));
    EXPECT_TRUE(ConstantTimeEqual("", ""));
}

}  // namespace
}  // namespace talvex::gateway::console
