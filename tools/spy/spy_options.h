// The spy's command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/tcp_endpoint.h"

namespace talvex::spy {

struct SpyOptions {
    // TCP: hosts connect to `listen`, the spy connects on to `to`.
    std::optional<tools::TcpEndpoint> listen;
    std::optional<tools::TcpEndpoint> to;
    // Serial: the real device, and a link to the pty made for the host.
    std::string device;
    std::string link;
    // Offline: a raw log to decode.
    std::string replay;

    bool json = false;
    std::string log;
    std::string pcap;
    std::chrono::milliseconds gap{1000};

    // TCP: sessions open at once, beyond which a host is refused; the quiet
    // after which a session is closed (0: never); how long the connect to
    // the controller may take.
    std::size_t maxSessions = 64;
    std::chrono::seconds idleTimeout{600};
    std::chrono::milliseconds connectTimeout{5000};
};

// Fills `options` from the command line. Returns an exit status when the
// program is to stop instead of running (after --help, or on an error).
std::optional<int> ParseSpyOptions(int argc, char** argv, SpyOptions& options);

}  // namespace talvex::spy
