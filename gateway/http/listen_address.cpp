/*
 * Splits a listen address into host and port and tells whether a host is loopback. Names are not
 * resolved, so one other than localhost counts as beyond loopback, and the HTTP server then
 * demands a token.
 */
#include "http/listen_address.h"

#include <arpa/inet.h>

#include <charconv>

namespace talvex::gateway {

std::optional<ListenAddress> ParseListenAddress(const std::string& text)
{
    // The last colon, because IPv6 has its own: "[::1]:8080" splits into "[::1]" and "8080".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return std::nullopt;
    }
    ListenAddress address;
    address.host = text.substr(0, colon);
    if (address.host.front() == '[') {
        // The size test refuses "[]", which holds no address.
        if (address.host.back() != ']' || address.host.size() < 3) {
            return std::nullopt;
        }
        address.host = address.host.substr(1, address.host.size() - 2);
    } else if (address.host.find(':') != std::string::npos) {
        return std::nullopt;  // an IPv6 address needs its brackets
    }
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, address.port);
    if (error != std::errc() || end != last || address.port < 0 || address.port > 65535) {
        return std::nullopt;
    }
    return address;
}

bool IsLoopback(const std::string& host)
{
    if (host == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace talvex::gateway
