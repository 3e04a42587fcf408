// A TCP address as given on a command line: HOST:PORT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talvex::tools {

struct TcpEndpoint {
    std::string host;
    std::uint16_t port = 0;
};

// "127.0.0.1:4001"; nothing when there is no host or the port is no number to 65535.
std::optional<TcpEndpoint> ParseTcpEndpoint(const std::string& text);

}  // namespace talvex::tools
