/*
 * Reads typed values out of a command's JSON body and remembers every key that was asked for. The
 * readers must run first and Finish last, since Finish refuses whatever key is neither in the
 * envelope nor read by then. The body is held by reference and must outlive the object.
 */
#include "arguments.h"

namespace talvex::gateway {

Arguments::Arguments(std::string command,
                     const nlohmann::json& body,
                     std::set<std::string> envelope)
    : command_(std::move(command)), body_(body), read_(std::move(envelope))
{
    if (!body_.is_object()) {
        Refuse("the body must be a JSON object");
    }
}

void Arguments::Refuse(const std::string& reason) const
{
    throw ArgumentError(command_ + ": " + reason);
}

const nlohmann::json& Arguments::Required(const std::string& key)
{
    // Recorded before the lookup, so that Finish knows every key a reader accepts.
    read_.insert(key);
    const auto found = body_.find(key);
    if (found == body_.end()) {
        Refuse("argument '" + key + "' is missing");
    }
    return *found;
}

std::uint8_t Arguments::Byte(const std::string& key)
{
    const nlohmann::json& value = Required(key);
    if (!value.is_number_integer()) {
        Refuse("'" + key + "' must be a whole number from 0 to 255, got " + value.dump());
    }
    const auto number = value.get<std::int64_t>();
    // JSON keeps non-negative numbers unsigned, so they are compared as such; the signed branch
    // catches negatives. 255 passes, while 256 and -1 are refused, and 3.0 has already failed as
    // not being an integer.
    if (value.is_number_unsigned() ? value.get<std::uint64_t>() > 255
                                   : number < 0 || number > 255) {
        Refuse("'" + key + "' must be 0 to 255, got " + value.dump());
    }
    return static_cast<std::uint8_t>(number);
}

std::vector<std::uint8_t> Arguments::Bytes(const std::string& key, std::size_t count)
{
    const nlohmann::json& value = Required(key);
    // Only a string is parsed, so a number or null ends in the refusal below and not in a JSON
    // type error.
    const auto bytes = value.is_string() ? ParseHexBytes(value.get<std::string>()) : std::nullopt;
    if (!bytes) {
        Refuse("'" + key + "' must be hex bytes such as \"0E 01 47\", got " + value.dump());
    }
    if (bytes->size() != count) {
        throw ArgumentError(command_ + " takes " + std::to_string(count) + " bytes in '" + key +
                            "', got " + std::to_string(bytes->size()));
    }
    return *bytes;
}

std::optional<std::string> Arguments::OptionalText(const std::string& key)
{
    read_.insert(key);
    const auto found = body_.find(key);
    // Only a missing key counts as absent; a null is present and is refused as not being a string.
    if (found == body_.end()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        Refuse("'" + key + "' must be a string, got " + found->dump());
    }
    return found->get<std::string>();
}

void Arguments::Finish() const
{
    for (const auto& [key, value] : body_.items()) {
        if (!read_.contains(key)) {
            Refuse("takes no argument '" + key + "'");
        }
    }
}

}  // namespace talvex::gateway
