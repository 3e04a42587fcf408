// One controller that talvex-sim plays, as its "listening" line names it.
#pragma once

#include <cstdint>
#include <string>

namespace talvex::tools {

struct SimStation {
    int number = 0;
    std::string medium;  // "tcp" or "pty"
    std::string host;    // tcp
    std::uint16_t port = 0;
    std::string slave;  // pty
    std::string link;   // pty, when --link was given
};

}  // namespace talvex::tools
