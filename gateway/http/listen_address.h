// Where the HTTP API listens: "127.0.0.1:8080", "[::1]:8080", "0.0.0.0:8080".
#pragma once

#include <optional>
#include <string>

namespace talvex::gateway {

struct ListenAddress {
    std::string host;  // without brackets
    int port = 0;      // 0 takes a free port
};

// Nothing for text that is no host and port from 0 to 65535.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

// Whether only this machine can reach `host`: 127.0.0.0/8, ::1 or localhost.
bool IsLoopback(const std::string& host);

}  // namespace talvex::gateway
