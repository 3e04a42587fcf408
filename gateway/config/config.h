// talvexd's configuration: one immutable record, read from one TOML file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "store/sqlite_store.h"

namespace talvex::gateway {

enum class MessageSource {
    kTag,      // GetTagMessage: a head, a flag and tag data
    kChannel,  // GetChannelMessage: the channel data as they come
};

struct PortalConfig {
    std::string id;
    // Exactly one of the two: a TCP endpoint or a serial device.
    std::string host;
    std::uint16_t port = 0;
    std::string device;
    std::uint8_t address = 0;
    MessageSource source = MessageSource::kTag;
    std::chrono::milliseconds pollInterval{0};
    bool enabled = true;

    bool operator==(const PortalConfig&) const = default;
};

struct JsonLinesConfig {
    std::string name;
    std::string path;
    std::uint64_t rotateBytes = 64ULL * 1024 * 1024;
    unsigned keep = 4;  // rotated files kept beside the current one
};

struct HttpConfig {
    std::string listen = "127.0.0.1:8080";
    std::string tokenFile;
};

struct Config {
    std::string site;
    std::string gateway;
    std::chrono::milliseconds pollInterval{100};
    std::chrono::milliseconds statsInterval{60000};
    std::chrono::milliseconds clockInterval{300000};
    std::chrono::milliseconds clockDriftAlarm{5000};
    std::chrono::milliseconds reconnectInitial{500};
    std::chrono::milliseconds reconnectMax{30000};
    StoreOptions store;
    std::chrono::hours retention{168};
    std::vector<PortalConfig> portals;  // each with its poll interval resolved
    std::vector<JsonLinesConfig> jsonLines;
    HttpConfig http;

    // The whole parsed document, for the components that read their own
    // sections (with the helpers of config/table_reader.h).
    std::shared_ptr<const toml::table> document;
    std::string sourcePath;
};

struct ConfigResult {
    std::shared_ptr<const Config> config;  // null when there are errors
    // Each "FILE:LINE: KEY: what is wrong".
    std::vector<std::string> errors;
};

// Reads and checks the file at `path`; every problem found is reported.
ConfigResult LoadConfig(const std::string& path);

// The configuration talvexd runs with when given none: the bundled
// simulators' endpoints, a store and a JSON Lines file in `stateDir`, the
// HTTP API on a free loopback port (printed on stdout and logged).
ConfigResult DemoConfig(const std::string& stateDir, const std::vector<std::string>& endpoints);

}  // namespace talvex::gateway
