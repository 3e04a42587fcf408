// Webhook signatures as receivers of signed webhooks check them: HMAC-SHA256
// over "{webhook-id}.{webhook-timestamp}.{body}" with the secret's bytes,
// sent as "v1,{base64}" in the webhook-signature header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvex::gateway {

// The key of a secret written "whsec_" followed by base64, surrounding
// whitespace ignored; nothing when the text is no such secret.
std::optional<std::vector<std::uint8_t>> ParseWebhookSecret(const std::string& text);

std::string SignWebhook(const std::vector<std::uint8_t>& key,
                        const std::string& id,
                        long long timestamp,
                        const std::string& body);

// Whether any of the space-separated "v1,..." signatures in `header` is the
// body's; compared in constant time.
bool WebhookSignatureMatches(const std::vector<std::uint8_t>& key,
                             const std::string& id,
                             long long timestamp,
                             const std::string& body,
                             const std::string& header);

}  // namespace talvex::gateway
