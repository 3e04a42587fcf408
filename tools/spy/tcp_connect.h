// The spy's own connection to the controller, started without waiting.
#pragma once

#include <string>

#include "common/tcp_endpoint.h"
#include "common/unique_fd.h"

namespace talvex::spy {

// Starts a non-blocking connection to `to` (dotted IPv4), without Nagle's
// delay so that every chunk leaves as it came. The socket becomes writable
// when the connection is made or has failed: ask ConnectResult. Invalid,
// with the reason in `error`, when it cannot even start.
tools::UniqueFd StartConnect(const tools::TcpEndpoint& to, std::string* error);

// 0 once the connection is made, else the errno that ended it.
int ConnectResult(int socket);

}  // namespace talvex::spy
