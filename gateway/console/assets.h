// The console's pages, scripts and style sheet, compiled into talvexd.
#pragma once

#include <string_view>

namespace talvex::gateway::console {

struct Asset {
    std::string_view name;  // "fleet.html"
    std::string_view contentType;
    std::string_view body;
};

// The asset of that name, or nullptr.
const Asset* FindAsset(std::string_view name);

}  // namespace talvex::gateway::console
