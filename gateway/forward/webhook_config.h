// The [[outputs.webhook]] tables of the configuration, each checked with its
// file and line, the signing secret read from its file.
#pragma once

#include <string>
#include <vector>

#include "config/config.h"
#include "forward/webhook_output.h"

namespace talvex::gateway {

// Every webhook output of `config`; problems are added to `errors`.
std::vector<WebhookSettings> ReadWebhookOutputs(const Config& config,
                                                std::vector<std::string>& errors);

}  // namespace talvex::gateway
