// The [console] table of talvexd's configuration:
//
//   [console]
//   enabled = true
//   chart_js = "/usr/share/javascript/chart.js/chart.min.js"
//   session_idle_minutes = 480
//   secure_cookie = false         # true when people reach it over TLS
//   portal_names = { p07 = "North exit" }
//   [[console.user]]
//   name = "ana"
//   password_hash = "$y$..."      # crypt(3), as mkpasswd prints it
//   role = "operator"             # or "viewer"
#pragma once

#include <string>
#include <vector>

#include <toml++/toml.h>

#include "console/settings.h"

namespace talvex::gateway::console {

// Each problem goes to `errors` as "FILE:LINE: KEY: what is wrong".
ConsoleSettings ReadConsoleSettings(const toml::table& document,
                                    const std::string& file,
                                    std::vector<std::string>& errors);

}  // namespace talvex::gateway::console
