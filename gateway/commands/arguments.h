// A command's arguments read from its JSON body. Every refusal names the
// command, the argument and what was wrong, and nothing of a refused command
// reaches a portal.
#pragma once

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/event.h"

namespace talvex::gateway {

class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Arguments {
public:
    // `body` must be an object; `envelope` names keys that belong to the
    // request rather than to the command (request_id, expires).
    Arguments(std::string command, const nlohmann::json& body, std::set<std::string> envelope);

    // A number from 0 to 255.
    std::uint8_t Byte(const std::string& key);
    // Exactly `count` bytes, as a hex string.
    std::vector<std::uint8_t> Bytes(const std::string& key, std::size_t count);
    // Text, or nothing when the key is absent.
    std::optional<std::string> OptionalText(const std::string& key);

    // Throws for a key no reader asked for, so a misspelt argument never
    // leaves a setting at a default the caller did not mean.
    void Finish() const;

    const std::string& Command() const { return command_; }

private:
    const nlohmann::json& Required(const std::string& key);
    [[noreturn]] void Refuse(const std::string& reason) const;

    std::string command_;
    const nlohmann::json& body_;
    std::set<std::string> read_;
};

}  // namespace talvex::gateway
