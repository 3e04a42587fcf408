/*
 * Reads a webhook secret into key bytes, signs messages with them and checks signatures.
 * ParseWebhookSecret yields the key that SignWebhook takes, and WebhookSignatureMatches signs the
 * same input again and compares the results, so the two sides cannot drift apart in format. The
 * functions share no state.
 */
#include "forward/webhook_signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sstream>

namespace talvex::gateway {

namespace {

constexpr const char* kSecretPrefix = "whsec_";
constexpr const char* kVersionPrefix = "v1,";

std::string Base64(const unsigned char* bytes, std::size_t size)
{
    // Four characters for each started group of three bytes: a 32-byte digest gives 4 * 11 = 44.
    // EVP_EncodeBlock also writes a terminating zero, which lands on the string's own terminator.
    std::string text(4 * ((size + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes,
                                        static_cast<int>(size));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::optional<std::vector<std::uint8_t>> Unbase64(const std::string& text)
{
    // Only padded base64 is accepted, so a length that is no multiple of four is refused before
    // decoding.
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const int written =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (written < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(written);
    // "QUI=" decodes to 3 bytes, of which one '=' removes the last, leaving 2. The test on size
    // keeps it from wrapping below zero.
    for (auto c = text.rbegin(); c != text.rend() && *c == '=' && size > 0; ++c) {
        --size;
    }
    bytes.resize(size);
    return bytes;
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // Text of nothing but whitespace gives an empty string; substr would throw if called with npos
    // as its start.
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseWebhookSecret(const std::string& text)
{
    const std::string secret = Trim(text);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (secret.rfind(kSecretPrefix, 0) != 0) {
        return std::nullopt;
    }
    auto key = Unbase64(secret.substr(std::char_traits<char>::length(kSecretPrefix)));
    if (!key || key->empty()) {
        return std::nullopt;
    }
    return key;
}

std::string SignWebhook(const std::vector<std::uint8_t>& key,
                        const std::string& id,
                        long long timestamp,
                        const std::string& body)
{
    // Id "a", time 5 and body "{}" sign as "a.5.{}". The caller must send exactly these values,
    // since a body serialized again with other spacing would no longer match.
    const std::string content = id + "." + std::to_string(timestamp) + "." + body;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest, &size);
    return kVersionPrefix + Base64(digest, size);
}

bool WebhookSignatureMatches(const std::vector<std::uint8_t>& key,
                             const std::string& id,
                             long long timestamp,
                             const std::string& body,
                             const std::string& header)
{
    const std::string expected = SignWebhook(key, id, timestamp, body);
    std::istringstream signatures(header);
    std::string given;
    bool matched = false;
    while (signatures >> given) {
        // The sizes are compared first because CRYPTO_memcmp reads the full expected length from
        // both sides. The loop goes on after a match, so its time does not show which signature
        // fitted.
        matched |= given.size() == expected.size() &&
                   CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
    }
    return matched;
}

}  // namespace talvex::gateway
