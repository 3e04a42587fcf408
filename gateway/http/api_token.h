// The API's bearer token, read from a file and never shown again; requests
// are checked against it in constant time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace talvex::gateway {

class ApiToken {
public:
    // The first line of `path`, without surrounding whitespace; throws
    // std::runtime_error when the file cannot be read or holds no token of
    // at least 16 characters.
    static ApiToken FromFile(const std::string& path);

    // Whether `header` is "Bearer <token>". The time taken depends on
    // neither the token nor how much of it matched.
    bool Admits(const std::string& header) const;

private:
    explicit ApiToken(const std::string& token);

    std::array<std::uint8_t, 32> digest_{};
};

}  // namespace talvex::gateway
