/*
 * Turns roles into text names and back; matching is exact, and an unknown name gives nothing
 * rather than a default role.
 */
#include "console/roles.h"

namespace talvex::gateway::console {

std::string_view RoleName(Role role)
{
    return role == Role::Operator ? "operator" : "viewer";
}

std::optional<Role> RoleFromName(std::string_view name)
{
    if (name == "operator") {
        return Role::Operator;
    }
    if (name == "viewer") {
        return Role::Viewer;
    }
    return std::nullopt;
}

}  // namespace talvex::gateway::console
