/*
 * Turns the [[outputs.webhook]] tables of the configuration into settings, one per table, and
 * gathers problems as messages instead of stopping at the first. ReadOne reads and checks a single
 * table; ReadWebhookOutputs finds the tables, keeps names unique across outputs and rejects
 * unknown keys. Settings with errors are still returned, so the caller must look at the errors
 * before using them.
 */
#include "forward/webhook_config.h"

#include <fstream>
#include <set>
#include <sstream>

#include "config/table_reader.h"
#include "forward/webhook_signature.h"

namespace talvex::gateway {

namespace {

WebhookSettings ReadOne(TableReader& reader, std::size_t index)
{
    WebhookSettings settings;
    // Without a name the first table is "webhook", the second "webhook1", the third "webhook2".
    settings.name =
        reader.String("name").value_or(index == 0 ? "webhook" : "webhook" + std::to_string(index));
    settings.url = reader.String("url", true).value_or("");
    if (!settings.url.empty() && !ParseWebhookUrl(settings.url)) {
        reader.Fail("url", "expected an http:// or https:// URL with a host");
    }
    // Unsigned webhooks are not offered: a receiver could not tell ours from
    // anyone's.
    if (const auto path = reader.String("secret_file", true)) {
        std::ifstream file(*path);
        std::stringstream text;
        text << file.rdbuf();
        // An unreadable file and a malformed secret both end as no key and give the same error.
        const auto key = file ? ParseWebhookSecret(text.str()) : std::nullopt;
        if (!key) {
            reader.Fail("secret_file", "cannot read a secret \"whsec_<base64>\" from " + *path);
        } else {
            settings.key = *key;
        }
    }
    settings.batch =
        static_cast<std::size_t>(reader.Integer("batch", 1, 1000).value_or(settings.batch));
    // Accepts 10 ms to one hour and keeps the default when the reader gives no value.
    const auto millis = [&](const char* key, std::chrono::milliseconds fallback) {
        const auto value = reader.Integer(key, 10, 3600000);
        return value ? std::chrono::milliseconds(*value) : fallback;
    };
    settings.timeout = millis("timeout_ms", settings.timeout);
    settings.firstRetry = millis("retry_initial_ms", settings.firstRetry);
    settings.lastRetry = millis("retry_max_ms", settings.lastRetry);
    // Compared after defaults are filled in, so setting only one of the two can fail against the
    // other's default.
    if (settings.lastRetry < settings.firstRetry) {
        reader.Fail("retry_max_ms", "must not be below retry_initial_ms");
    }
    settings.caFile = reader.String("ca_file").value_or("");
    return settings;
}

}  // namespace

std::vector<WebhookSettings> ReadWebhookOutputs(const Config& config,
                                                std::vector<std::string>& errors)
{
    std::vector<WebhookSettings> outputs;
    if (!config.document) {
        return outputs;
    }
    const toml::array* tables = config.document->at_path("outputs.webhook").as_array();
    if (tables == nullptr) {
        // A missing key just means no webhooks; a value of another type, such as a single
        // [outputs.webhook] table, is an error.
        if (config.document->at_path("outputs.webhook")) {
            errors.push_back(
                config.sourcePath + ":" +
                std::to_string(
                    config.document->at_path("outputs.webhook").node()->source().begin.line) +
                ": outputs.webhook: expected an array of tables "
                "([[outputs.webhook]])");
        }
        return outputs;
    }
    // Starts with the JSON Lines names because the store keeps delivered marks by output name: two
    // outputs sharing one would share their progress.
    std::set<std::string> names;
    for (const JsonLinesConfig& output : config.jsonLines) {
        names.insert(output.name);
    }
    std::size_t index = 0;
    for (const toml::node& item : *tables) {
        const std::string path = "outputs.webhook[" + std::to_string(index) + "]";
        const toml::table* table = item.as_table();
        if (table == nullptr) {
            errors.push_back(config.sourcePath + ":" + std::to_string(item.source().begin.line) +
                             ": " + path + ": expected a table");
            // Counts the skipped item too, so the index in later messages still matches the
            // position in the file.
            ++index;
            continue;
        }
        TableReader reader(*table, config.sourcePath, path, errors);
        WebhookSettings settings = ReadOne(reader, index++);
        if (!names.insert(settings.name).second) {
            reader.Fail("name", "two outputs named \"" + settings.name + "\"");
        }
        // Comes after ReadOne has asked for the keys it knows.
        reader.RejectUnknownKeys();
        outputs.push_back(std::move(settings));
    }
    return outputs;
}

}  // namespace talvex::gateway
