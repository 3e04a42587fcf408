// Typed reads from a TOML table that note every problem with the file, line
// and key, and every key nobody asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <toml++/toml.h>

namespace talvex::gateway {

class TableReader {
public:
    // `path` names the table in messages ("portal[2]"); `errors` collects.
    TableReader(const toml::table& table,
                std::string file,
                std::string path,
                std::vector<std::string>& errors);

    std::optional<std::string> String(const std::string& key, bool required = false);
    std::optional<std::int64_t> Integer(const std::string& key,
                                        std::int64_t min,
                                        std::int64_t max,
                                        bool required = false);
    std::optional<bool> Boolean(const std::string& key);
    // A key that holds a table or an array of tables, read by its owner.
    const toml::node* Node(const std::string& key);

    // Reports `what` against `key` (or the table itself when `key` is empty).
    void Fail(const std::string& key, const std::string& what);
    // Reports every key that no read asked for.
    void RejectUnknownKeys();

    const std::string& File() const { return file_; }
    std::string KeyPath(const std::string& key) const;

private:
    // The key's node, marked as asked for; null (and reported when
    // `required`) when it is missing.
    const toml::node* Find(const std::string& key, bool required);
    std::string Where(const toml::node* node) const;

    const toml::table& table_;
    std::string file_;
    std::string path_;
    std::vector<std::string>& errors_;
    std::set<std::string> seen_;
};

}  // namespace talvex::gateway
