/*
 * Turns the outputs.mqtt table into MqttOptions, keeping the struct's default for most keys that
 * are left out. A configuration without the table yields nothing and no error, while a node of
 * another type yields nothing and an error. After that a bad value is reported through the reader
 * and reading goes on, so one run can show several mistakes. The options come back even then, so
 * the caller has to look at `errors` as well as at the optional.
 */
#include "mqtt/mqtt_config.h"

#include <filesystem>

#include "config/table_reader.h"
#include "mqtt/topics.h"

namespace talvex::gateway {

namespace {

// Tests that the path names a regular file, so a directory fails; it does not open the file. An
// empty path means the key was not set and passes. With the error_code overload a failing lookup
// gives false instead of throwing, and so ends in the same message.
void RequireReadable(TableReader& reader, const char* key, const std::string& path)
{
    std::error_code error;
    if (!path.empty() && !std::filesystem::is_regular_file(path, error)) {
        reader.Fail(key, "no such file: " + path);
    }
}

}  // namespace

std::optional<MqttOptions> ReadMqttOptions(const Config& config, std::vector<std::string>& errors)
{
    if (!config.document) {
        return std::nullopt;
    }
    const auto node = config.document->at_path("outputs.mqtt");
    if (!node) {
        return std::nullopt;
    }
    const toml::table* table = node.as_table();
    if (table == nullptr) {
        errors.push_back(config.sourcePath + ":" +
                         std::to_string(node.node()->source().begin.line) +
                         ": outputs.mqtt: expected a table ([outputs.mqtt])");
        return std::nullopt;
    }
    TableReader reader(*table, config.sourcePath, "outputs.mqtt", errors);
    MqttOptions options;
    options.name = reader.String("name").value_or(options.name);
    // Runs after the default is applied, so a JSON Lines output called "mqtt" also clashes with a
    // table that has no name key.
    for (const JsonLinesConfig& output : config.jsonLines) {
        if (output.name == options.name) {
            reader.Fail("name", "two outputs named \"" + options.name + "\"");
        }
    }
    options.host = reader.String("host").value_or(options.host);
    options.port =
        static_cast<std::uint16_t>(reader.Integer("port", 1, 65535).value_or(options.port));
    // Site "north" and gateway "g1" give "talvexd-north-g1". The id has to stay the same across
    // restarts for the broker to find the session again.
    options.clientId =
        reader.String("client_id").value_or("talvexd-" + config.site + "-" + config.gateway);
    if (const auto protocol = reader.String("protocol")) {
        if (*protocol == "auto") {
            options.protocol = MqttProtocol::kAuto;
        } else if (*protocol == "5") {
            options.protocol = MqttProtocol::kV5;
        } else if (*protocol == "3.1.1") {
            options.protocol = MqttProtocol::kV311;
        } else {
            reader.Fail("protocol",
                        "expected \"auto\", \"5\" or \"3.1.1\", got \"" + *protocol + "\"");
        }
    }
    options.keepalive = std::chrono::seconds(
        reader.Integer("keepalive_s", 5, 3600).value_or(options.keepalive.count()));
    // The upper bound is the largest 32-bit unsigned value, the width of MQTT 5's session expiry
    // interval.
    options.sessionExpiry = std::chrono::seconds(
        reader.Integer("session_expiry_s", 0, 4294967295).value_or(options.sessionExpiry.count()));
    options.caFile = reader.String("ca_file").value_or("");
    options.certFile = reader.String("cert_file").value_or("");
    options.keyFile = reader.String("key_file").value_or("");
    options.credentialsFile = reader.String("credentials_file").value_or("");
    RequireReadable(reader, "ca_file", options.caFile);
    RequireReadable(reader, "cert_file", options.certFile);
    RequireReadable(reader, "key_file", options.keyFile);
    RequireReadable(reader, "credentials_file", options.credentialsFile);
    // True when exactly one of the two is set. The error goes to the key that is present: with
    // key_file alone it is reported at key_file.
    if (options.certFile.empty() != options.keyFile.empty()) {
        reader.Fail(options.certFile.empty() ? "key_file" : "cert_file",
                    "a client certificate needs both cert_file and key_file");
    }
    if (!options.certFile.empty() && options.caFile.empty()) {
        reader.Fail("cert_file", "a client certificate needs TLS: set ca_file too");
    }
    options.maxInflight =
        static_cast<std::size_t>(reader.Integer("max_inflight", 1, 65535)
                                     .value_or(static_cast<std::int64_t>(options.maxInflight)));
    options.reconnectInitial =
        std::chrono::milliseconds(reader.Integer("reconnect_initial_ms", 10, 3600000)
                                      .value_or(options.reconnectInitial.count()));
    options.reconnectMax = std::chrono::milliseconds(
        reader.Integer("reconnect_max_ms", 10, 3600000).value_or(options.reconnectMax.count()));
    // Compares the values after defaults: reconnect_initial_ms = 60000 without a maximum is held
    // against the default of 30000 and fails, although reconnect_max_ms is not in the file.
    if (options.reconnectMax < options.reconnectInitial) {
        reader.Fail("reconnect_max_ms", "must not be below reconnect_initial_ms");
    }
    options.homeAssistant = reader.Boolean("home_assistant").value_or(options.homeAssistant);
    if (const auto prefix = reader.String("discovery_prefix")) {
        if (!Topics::ValidPrefix(*prefix)) {
            reader.Fail(
                "discovery_prefix",
                "expected topic levels without wildcards or empty levels, got \"" + *prefix + "\"");
        }
        options.discoveryPrefix = *prefix;
    }
    // Takes no list of keys, so it has to stay behind the last read; a new option belongs above
    // it.
    reader.RejectUnknownKeys();
    return options;
}

}  // namespace talvex::gateway
