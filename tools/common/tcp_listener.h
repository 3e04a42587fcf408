// A listening TCP socket on an IPv4 address.
#pragma once

#include <cstdint>
#include <string>

#include "common/unique_fd.h"

namespace talvex::tools {

// Listens on `host` (dotted IPv4) and `port`; port 0 takes a free one. On
// success writes the port bound to `boundPort`; on failure returns an
// invalid descriptor and says why in `error`.
UniqueFd ListenTcp(const std::string& host,
                   std::uint16_t port,
                   std::uint16_t* boundPort,
                   std::string* error);

// Accepts one waiting connection, non-blocking and without Nagle's delay,
// so that split replies leave in their pieces. Writes the peer's address.
UniqueFd AcceptTcp(int listener, std::string* peer);

}  // namespace talvex::tools
