#include "log/log.h"

#include <unistd.h>

#include <string>

namespace talvex::gateway {

void LogLine(std::string_view text)
{
    std::string line = "talvexd: ";
    line.append(text);
    // A line is one event: an embedded newline would split it in the journal.
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    line.push_back('\n');
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = write(STDERR_FILENO, rest.data(), rest.size());
        if (written <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace talvex::gateway
