#include "console/credentials.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <array>
#include <memory>

namespace talvex::gateway::console {
namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

Digest Sha256(const std::string& text)
{
    Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

// Hashes the secret with the setting of a stored hash; a malformed hash
// gives a result that starts with '*', which matches no stored hash.
std::string Hash(const std::string& secret, const std::string& setting)
{
    auto data = std::make_unique<crypt_data>();
    const char* result = crypt_r(secret.c_str(), setting.c_str(), data.get());
    return result == nullptr ? std::string("*") : std::string(result);
}

// Hashed for an unknown user, so that the answer takes as long as for a
// known one.
constexpr const char* kDecoyHash = "$6$talvexdecoy$";

}  // namespace

bool ConstantTimeEqual(const std::string& a, const std::string& b)
{
    const Digest da = Sha256(a);
    const Digest db = Sha256(b);
    return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0 && a.size() == b.size();
}

Credentials::Credentials(TokenCheck tokenCheck, std::vector<ConsoleUser> users)
    : tokenCheck_(std::move(tokenCheck)), users_(std::move(users))
{
}

std::optional<Identity> Credentials::Check(const std::string& user, const std::string& secret) const
{
    if (user.empty()) {
        if (tokenCheck_ && !secret.empty() && tokenCheck_(secret)) {
            return Identity{"token", Role::Operator};
        }
        return std::nullopt;
    }
    for (const ConsoleUser& candidate : users_) {
        if (candidate.name == user) {
            if (candidate.passwordHash.empty() || candidate.passwordHash[0] == '*') {
                return std::nullopt;
            }
            if (ConstantTimeEqual(Hash(secret, candidate.passwordHash), candidate.passwordHash)) {
                return Identity{candidate.name, candidate.role};
            }
            return std::nullopt;
        }
    }
    Hash(secret, kDecoyHash);
    return std::nullopt;
}

}  // namespace talvex::gateway::console
