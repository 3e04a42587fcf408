// Who may log in to the console: the holder of the gateway's API token, and
// the users of the configuration, each with a crypt(3) password hash.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/roles.h"

namespace talvex::gateway::console {

struct ConsoleUser {
    std::string name;
    std::string passwordHash;  // crypt(3) form: "$y$...", "$6$..."
    Role role = Role::Viewer;
};

struct Identity {
    std::string user;
    Role role = Role::Viewer;
};

// Whether a secret is the gateway's API token, answered in constant time by
// whoever holds the token.
using TokenCheck = std::function<bool(const std::string& secret)>;

class Credentials {
public:
    // Without a token check nobody logs in by token.
    Credentials(TokenCheck tokenCheck, std::vector<ConsoleUser> users);

    // A login with no user name is a token login. Unknown users and wrong
    // passwords cost the same hashing work, so timing tells neither apart.
    std::optional<Identity> Check(const std::string& user, const std::string& secret) const;

private:
    TokenCheck tokenCheck_;
    std::vector<ConsoleUser> users_;
};

// Equal without an early exit, whatever the lengths.
bool ConstantTimeEqual(const std::string& a, const std::string& b);

}  // namespace talvex::gateway::console
