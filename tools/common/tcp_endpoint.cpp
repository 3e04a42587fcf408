/*
 * Splits an address at its last colon and reads the port through ParseNumber, so 0x hex works
 * there too; the host is passed on unchecked.
 */
#include "common/tcp_endpoint.h"

#include "common/number_text.h"

namespace talvex::tools {

std::optional<TcpEndpoint> ParseTcpEndpoint(const std::string& text)
{
    // From the right, so that colons in the host stay with it: "::1:80" gives ::1 and 80.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    const std::optional<unsigned long> port = ParseNumber(text.substr(colon + 1), 65535);
    if (!port) {
        return std::nullopt;
    }
    return TcpEndpoint{text.substr(0, colon), static_cast<std::uint16_t>(*port)};
}

}  // namespace talvex::tools
