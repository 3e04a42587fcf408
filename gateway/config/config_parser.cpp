/*
 * Turns TOML text into a checked Config, either read from a path or built in memory for the demo.
 * Both entry points parse the text, pass the document to ReadConfig and hand out a Config only if
 * the shared error list is still empty, so half-read values written along the way never reach a
 * caller. ReadConfig gives each table its own TableReader; the Read functions fill in fields and
 * append problems, and RejectUnknownKeys then reports what nobody read. [gateway] has to be read
 * before [[portal]], because a portal's poll interval falls back to the gateway's.
 */
#include <toml++/toml.h>

#include <set>

#include "config/config.h"
#include "config/table_reader.h"

namespace talvex::gateway {

namespace {

// Sections that their own components read from Config::document.
const std::set<std::string> kComponentSections = {"mqtt", "console"};
// The same under [outputs]: ReadConfig only marks these keys as known and checks neither their
// type nor their content.
const std::set<std::string> kComponentOutputs = {"webhook", "mqtt"};

// The character ranges are spelled out instead of using isalnum, so the locale cannot widen what
// an id may hold.
bool ValidId(const std::string& id)
{
    if (id.empty() || id.size() > 64) {
        return false;
    }
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// "HOST:PORT" with a dotted IPv4 host, as the library opens it.
bool SplitEndpoint(const std::string& text, std::string& host, std::uint16_t& port)
{
    // Splits at the last colon. On failure `host` and `port` may already have been written, so
    // callers must not use them after a false.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    // Digits only, and at most five of them: this keeps std::stol from overflowing and from
    // accepting a sign or leading blanks.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long value = std::stol(digits);
    if (value < 1 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    unsigned parts = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        // Without another dot, `dot` is npos, and passing it on as the length takes the rest of
        // the host.
        const std::string part = host.substr(start, dot == std::string::npos ? dot : dot - start);
        // The order of these tests matters: std::stoi throws on an empty or non-numeric part, so
        // it runs last, on one to three digits.
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255) {
            return false;
        }
        ++parts;
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    return parts == 4;
}

// An empty `value` means that the key was missing or that Integer has already reported it; either
// way the fallback stands in.
std::chrono::milliseconds Millis(std::optional<std::int64_t> value,
                                 std::chrono::milliseconds fallback)
{
    return value ? std::chrono::milliseconds(*value) : fallback;
}

// Calls `read` once for each table of an array such as [[portal]]. Each element gets its own
// TableReader, so keys read in one element do not count as known in the next. A missing key means
// no calls and no error.
template <typename Read>
void ForEachTable(TableReader& parent,
                  const std::string& key,
                  const std::string& file,
                  const std::string& path,
                  std::vector<std::string>& errors,
                  Read read)
{
    const toml::node* node = parent.Node(key);
    if (node == nullptr) {
        return;
    }
    const toml::array* array = node->as_array();
    if (array == nullptr) {
        parent.Fail(key, "expected an array of tables ([[" + parent.KeyPath(key) + "]])");
        return;
    }
    std::size_t index = 0;
    for (const toml::node& item : *array) {
        // Counts from 0 and includes items that are not tables, so the second [[portal]] is
        // "portal[1]" in messages.
        const std::string name = path + "[" + std::to_string(index++) + "]";
        if (const toml::table* table = item.as_table()) {
            TableReader reader(*table, file, name, errors);
            read(reader);
            reader.RejectUnknownKeys();
        } else {
            // Appended piece by piece, which GCC 12 at -O3 reads without a
            // false overlap warning.
            std::string error = file;
            error += ':';
            error += std::to_string(item.source().begin.line);
            error += ": ";
            error += name;
            error += ": expected a table";
            errors.push_back(std::move(error));
        }
    }
}

// Null stands for a missing key as well as for a value of another type. Only the second is
// reported here; a caller that needs the table reports its absence itself.
const toml::table* SubTable(TableReader& parent, const std::string& key)
{
    const toml::node* node = parent.Node(key);
    if (node == nullptr) {
        return nullptr;
    }
    if (const toml::table* table = node->as_table()) {
        return table;
    }
    parent.Fail(key, "expected a table ([" + parent.KeyPath(key) + "])");
    return nullptr;
}

// The values already in `config` serve as defaults: each interval is overwritten only by a number
// within its range.
void ReadGateway(TableReader& reader, Config& config)
{
    const auto site = reader.String("site", true);
    const auto gateway = reader.String("id", true);
    if (site && !ValidId(*site)) {
        reader.Fail("site", "expected letters, digits, '-', '_' or '.', up to 64");
    }
    if (gateway && !ValidId(*gateway)) {
        reader.Fail("id", "expected letters, digits, '-', '_' or '.', up to 64");
    }
    // Stored even when ValidId refused them, which is harmless because the error just added keeps
    // the Config from being handed out.
    config.site = site.value_or("");
    config.gateway = gateway.value_or("");
    config.pollInterval =
        Millis(reader.Integer("poll_interval_ms", 10, 60000), config.pollInterval);
    config.statsInterval =
        Millis(reader.Integer("stats_interval_ms", 1000, 86400000), config.statsInterval);
    config.clockInterval =
        Millis(reader.Integer("clock_interval_ms", 1000, 86400000), config.clockInterval);
    config.clockDriftAlarm =
        Millis(reader.Integer("clock_drift_alarm_ms", 1000, 86400000), config.clockDriftAlarm);
    config.reconnectInitial =
        Millis(reader.Integer("reconnect_initial_ms", 10, 600000), config.reconnectInitial);
    config.reconnectMax =
        Millis(reader.Integer("reconnect_max_ms", 10, 3600000), config.reconnectMax);
    // Compares the final values, defaults included: reconnect_initial_ms = 45000 alone fails
    // against the default maximum of 30000. The error then carries the table's line, as
    // reconnect_max_ms has none of its own.
    if (config.reconnectMax < config.reconnectInitial) {
        reader.Fail("reconnect_max_ms", "must not be below reconnect_initial_ms");
    }
}

void ReadStore(TableReader& reader, Config& config)
{
    config.store.path = reader.String("path", true).value_or("");
    // Megabytes are counted as 1024 * 1024 bytes, so 10 becomes 10485760. The upper limit of
    // 1048576 MB keeps the product far inside 64 bits.
    if (const auto megabytes = reader.Integer("max_size_mb", 1, std::int64_t{1024} * 1024)) {
        config.store.maxBytes = static_cast<std::uint64_t>(*megabytes) * 1024 * 1024;
    }
    if (const auto sync = reader.String("synchronous")) {
        if (*sync == "full") {
            config.store.durability = Durability::kFull;
        } else if (*sync == "normal") {
            config.store.durability = Durability::kNormal;
        } else {
            reader.Fail("synchronous", "expected \"full\" or \"normal\", got \"" + *sync + "\"");
        }
    }
    // At most 24 * 3650 = 87600 hours, which is ten years of 365 days.
    if (const auto hours = reader.Integer("retention_hours", 1, std::int64_t{24} * 3650)) {
        config.retention = std::chrono::hours(*hours);
    }
}

// `ids` is shared by all calls for one document and is how a repeated id is found.
void ReadPortal(TableReader& reader, Config& config, std::set<std::string>& ids)
{
    PortalConfig portal;
    portal.id = reader.String("id", true).value_or("");
    // An id that ValidId refuses is not added to `ids`, so its repetition is reported as malformed
    // again and not as a duplicate.
    if (!portal.id.empty() && !ValidId(portal.id)) {
        reader.Fail("id", "expected letters, digits, '-', '_' or '.', up to 64");
    } else if (!portal.id.empty() && !ids.insert(portal.id).second) {
        reader.Fail("id", "a second portal with the id \"" + portal.id + "\"");
    }
    // Both keys are read before either is judged, so that both count as known and
    // RejectUnknownKeys does not complain about them as well.
    const auto net = reader.String("net");
    const auto device = reader.String("device");
    if (net && device) {
        reader.Fail("device", "a portal has either net or device, not both");
    } else if (net) {
        if (!SplitEndpoint(*net, portal.host, portal.port)) {
            reader.Fail("net", "expected \"A.B.C.D:PORT\", got \"" + *net + "\"");
        }
    } else if (device) {
        if (device->empty() || device->front() != '/') {
            reader.Fail("device", "expected a device path such as \"/dev/ttyUSB0\"");
        }
        portal.device = *device;
    } else {
        reader.Fail("", "missing key net or device");
    }
    // The range given to Integer makes the narrowing cast lossless. A missing address becomes 0.
    portal.address = static_cast<std::uint8_t>(reader.Integer("address", 0, 255).value_or(0));
    if (const auto source = reader.String("messages")) {
        if (*source == "tag") {
            portal.source = MessageSource::kTag;
        } else if (*source == "channel") {
            portal.source = MessageSource::kChannel;
        } else {
            reader.Fail("messages", "expected \"tag\" or \"channel\", got \"" + *source + "\"");
        }
    }
    // Relies on ReadGateway having run: with 250 in [gateway] and no key here, the portal polls
    // every 250 ms.
    portal.pollInterval =
        Millis(reader.Integer("poll_interval_ms", 10, 60000), config.pollInterval);
    portal.enabled = reader.Boolean("enabled").value_or(true);
    config.portals.push_back(std::move(portal));
}

void ReadJsonLines(TableReader& reader, Config& config)
{
    JsonLinesConfig output;
    // Two outputs without a name both become "jsonl", which ReadConfig then reports as a clash; at
    // most one may leave the name out.
    output.name = reader.String("name").value_or("jsonl");
    output.path = reader.String("path", true).value_or("");
    if (const auto megabytes = reader.Integer("rotate_mb", 1, std::int64_t{1024} * 1024)) {
        output.rotateBytes = static_cast<std::uint64_t>(*megabytes) * 1024 * 1024;
    }
    output.keep = static_cast<unsigned>(reader.Integer("keep", 0, 1000).value_or(output.keep));
    config.jsonLines.push_back(std::move(output));
}

// Goes on after an error, so that one run lists the problems of all sections. The caller has to
// look at `errors` before using `config`.
void ReadConfig(const toml::table& document,
                const std::string& file,
                Config& config,
                std::vector<std::string>& errors)
{
    TableReader root(document, file, "", errors);
    if (const toml::table* gateway = SubTable(root, "gateway")) {
        TableReader reader(*gateway, file, "gateway", errors);
        ReadGateway(reader, config);
        reader.RejectUnknownKeys();
    } else {
        root.Fail("", "missing table [gateway]");
    }
    if (const toml::table* store = SubTable(root, "store")) {
        TableReader reader(*store, file, "store", errors);
        ReadStore(reader, config);
        reader.RejectUnknownKeys();
    } else {
        root.Fail("", "missing table [store]");
    }
    std::set<std::string> ids;
    // An array without elements, or none at all, leaves config.portals empty and is not an error.
    ForEachTable(root, "portal", file, "portal", errors,
                 [&](TableReader& reader) { ReadPortal(reader, config, ids); });
    if (const toml::table* outputs = SubTable(root, "outputs")) {
        TableReader reader(*outputs, file, "outputs", errors);
        ForEachTable(reader, "jsonl", file, "outputs.jsonl", errors,
                     [&](TableReader& output) { ReadJsonLines(output, config); });
        // Node is called only for its side effect of marking the key as asked for; without it
        // these outputs would be rejected as unknown below.
        for (const std::string& other : kComponentOutputs) {
            reader.Node(other);
        }
        reader.RejectUnknownKeys();
    }
    // Runs after all outputs are read, since the names include the default one. The outputs of
    // other components are not compared.
    std::set<std::string> outputNames;
    for (const JsonLinesConfig& output : config.jsonLines) {
        if (!outputNames.insert(output.name).second) {
            root.Fail("outputs", "two outputs named \"" + output.name + "\"");
        }
    }
    if (const toml::table* http = SubTable(root, "http")) {
        TableReader reader(*http, file, "http", errors);
        config.http.listen = reader.String("listen").value_or(config.http.listen);
        config.http.tokenFile = reader.String("token_file").value_or("");
        reader.RejectUnknownKeys();
    }
    for (const std::string& section : kComponentSections) {
        root.Node(section);
    }
    // Has to stay behind the last read from `root`, because a key counts as unknown until
    // something has asked for it.
    root.RejectUnknownKeys();
}

}  // namespace

// A syntax error ends the work with a single message, as there is no document to check. toml++
// throws the same error type for a file it cannot open, so that also comes back as an error and
// not as an exception.
ConfigResult LoadConfig(const std::string& path)
{
    ConfigResult result;
    toml::table document;
    try {
        document = toml::parse_file(path);
    } catch (const toml::parse_error& error) {
        const auto& where = error.source();
        std::string text =
            path + ":" + std::to_string(where.begin.line) + ": " + std::string(error.description());
        result.errors.push_back(std::move(text));
        return result;
    }
    auto config = std::make_shared<Config>();
    ReadConfig(document, path, *config, result.errors);
    if (!result.errors.empty()) {
        return result;
    }
    config->sourcePath = path;
    // Moved only now: the readers inside ReadConfig refer to `document` and are gone by this
    // point.
    config->document = std::make_shared<const toml::table>(std::move(document));
    result.config = std::move(config);
    return result;
}

// Writes the defaults as TOML and sends them through ReadConfig, so they obey the same rules as a
// file, and a malformed endpoint is reported in the same way.
ConfigResult DemoConfig(const std::string& stateDir, const std::vector<std::string>& endpoints)
{
    std::string text = "[gateway]\nsite = \"demo\"\nid = \"gw1\"\n\n[store]\npath = \"" + stateDir +
                       "/talvexd.db\"\n\n[[outputs.jsonl]]\npath = \"" + stateDir +
                       "/events.jsonl\"\n\n[http]\nlisten = \"127.0.0.1:0\"\n";
    // Portal ids count from 1: endpoints[0] becomes "p1".
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        text += "\n[[portal]]\nid = \"p" + std::to_string(i + 1) + "\"\nnet = \"" + endpoints[i] +
                "\"\n";
    }
    ConfigResult result;
    toml::table document;
    try {
        document = toml::parse(std::string_view(text), std::string_view("(embedded defaults)"));
    } catch (const toml::parse_error& error) {
        result.errors.push_back("(embedded defaults): " + std::string(error.description()));
        return result;
    }
    auto config = std::make_shared<Config>();
    ReadConfig(document, "(embedded defaults)", *config, result.errors);
    if (result.errors.empty()) {
        config->sourcePath = "(embedded defaults)";
        config->document = std::make_shared<const toml::table>(std::move(document));
        result.config = std::move(config);
    }
    return result;
}

}  // namespace talvex::gateway
