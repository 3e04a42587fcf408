/*
 * Holds the API's bearer token as a SHA-256 digest and checks Authorization values against it.
 * FromFile reads, trims and measures the token before the private constructor hashes it, so an
 * ApiToken exists only for a token that is long enough.
 */
#include "http/api_token.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <fstream>
#include <stdexcept>

namespace talvex::gateway {

namespace {

constexpr std::size_t kShortestToken = 16;
constexpr const char* kScheme = "Bearer ";

// Both sides are hashed first, so the comparison is over equal lengths and
// says nothing about the token's length either.
std::array<std::uint8_t, 32> Digest(const std::string& text)
{
    std::array<std::uint8_t, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

}  // namespace

ApiToken::ApiToken(const std::string& token) : digest_(Digest(token)) {}

ApiToken ApiToken::FromFile(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    // An empty file fails in getline and gets the same error as one that cannot be opened.
    if (!file || !std::getline(file, line)) {
        throw std::runtime_error("cannot read the token file " + path);
    }
    // Trimming '\r' lets a file with Windows line ends work. The minimum length applies to what is
    // left.
    const auto first = line.find_first_not_of(" \t\r");
    const auto last = line.find_last_not_of(" \t\r");
    const std::string token =
        first == std::string::npos ? "" : line.substr(first, last - first + 1);
    if (token.size() < kShortestToken) {
        throw std::runtime_error("the token in " + path + " is shorter than " +
                                 std::to_string(kShortestToken) + " characters");
    }
    return ApiToken(token);
}

bool ApiToken::Admits(const std::string& header) const
{
    const std::string scheme = kScheme;
    const std::string given = header.rfind(scheme, 0) == 0 ? header.substr(scheme.size()) : "";
    const std::array<std::uint8_t, 32> digest = Digest(given);
    // The scheme must match exactly, with one space; a second space would count as part of the
    // token. The comparison comes first, so it runs even when the header holds no token.
    return CRYPTO_memcmp(digest.data(), digest_.data(), digest.size()) == 0 && !given.empty();
}

}  // namespace talvex::gateway
