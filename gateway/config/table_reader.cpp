/*
 * Reads typed values out of one TOML table and appends a located message for each problem instead
 * of throwing. The typed getters and Node go through Find, which records the key in seen_;
 * RejectUnknownKeys later compares the table with that record, so it has to be called after the
 * last read. An empty result means missing or wrong, and the error list tells which.
 */
#include "config/table_reader.h"

namespace talvex::gateway {

// Keeps references to `table` and `errors`, so both must outlive the reader.
TableReader::TableReader(const toml::table& table,
                         std::string file,
                         std::string path,
                         std::vector<std::string>& errors)
    : table_(table), file_(std::move(file)), path_(std::move(path)), errors_(errors)
{
}

// With the path "portal[2]", the key "id" gives "portal[2].id" and an empty key gives "portal[2]".
// At the root the path is empty and the key stands alone.
std::string TableReader::KeyPath(const std::string& key) const
{
    if (path_.empty()) {
        return key;
    }
    return key.empty() ? path_ : path_ + "." + key;
}

// A null node falls back to the line where the table itself starts.
std::string TableReader::Where(const toml::node* node) const
{
    const toml::source_region& source = node != nullptr ? node->source() : table_.source();
    return file_ + ":" + std::to_string(source.begin.line);
}

void TableReader::Fail(const std::string& key, const std::string& what)
{
    const toml::node* node = key.empty() ? nullptr : table_.get(key);
    errors_.push_back(Where(node) + ": " + KeyPath(key) + ": " + what);
}

// The key is recorded before the lookup, whether or not it exists and whatever its type, so a
// value of the wrong type is not reported a second time as unknown.
const toml::node* TableReader::Find(const std::string& key, bool required)
{
    seen_.insert(key);
    const toml::node* node = table_.get(key);
    if (node == nullptr && required) {
        // Reported against the table, since a missing key has no line of its own.
        Fail("", "missing key " + key);
    }
    return node;
}

std::optional<std::string> TableReader::String(const std::string& key, bool required)
{
    const toml::node* node = Find(key, required);
    if (node == nullptr) {
        return std::nullopt;
    }
    if (const auto* text = node->as_string()) {
        return text->get();
    }
    Fail(key, "expected a string");
    return std::nullopt;
}

std::optional<std::int64_t> TableReader::Integer(const std::string& key,
                                                 std::int64_t min,
                                                 std::int64_t max,
                                                 bool required)
{
    const toml::node* node = Find(key, required);
    if (node == nullptr) {
        return std::nullopt;
    }
    // Takes TOML integers only: 100.0 is a float and is refused, not converted.
    const auto* number = node->as_integer();
    if (number == nullptr) {
        Fail(key, "expected an integer");
        return std::nullopt;
    }
    const std::int64_t value = number->get();
    if (value < min || value > max) {
        Fail(key, "expected " + std::to_string(min) + " to " + std::to_string(max) + ", got " +
                      std::to_string(value));
        return std::nullopt;
    }
    return value;
}

std::optional<bool> TableReader::Boolean(const std::string& key)
{
    const toml::node* node = Find(key, false);
    if (node == nullptr) {
        return std::nullopt;
    }
    if (const auto* flag = node->as_boolean()) {
        return flag->get();
    }
    Fail(key, "expected true or false");
    return std::nullopt;
}

const toml::node* TableReader::Node(const std::string& key)
{
    return Find(key, false);
}

// Looks at this table's own keys only. The contents of a nested table need a reader of their own.
void TableReader::RejectUnknownKeys()
{
    for (const auto& [key, node] : table_) {
        const std::string name(key.str());
        if (!seen_.contains(name)) {
            errors_.push_back(Where(&node) + ": " + KeyPath(name) + ": unknown key");
        }
    }
}

}  // namespace talvex::gateway
