// What a console user may do: a viewer sees every page, an operator also
// sends commands and writes settings.
#pragma once

#include <optional>
#include <string_view>

namespace talvex::gateway::console {

enum class Role { Viewer, Operator };

std::string_view RoleName(Role role);
std::optional<Role> RoleFromName(std::string_view name);

}  // namespace talvex::gateway::console
