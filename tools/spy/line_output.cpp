/*
 * Writes each line straight to a descriptor, blocking until it is all out; partial writes continue
 * where they stopped.
 */
#include "spy/line_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace talvex::spy {

void DirectOutput::Print(std::string line)
{
    line.push_back('\n');
    std::size_t done = 0;
    while (!closed_ && done < line.size()) {
        const ssize_t written = write(fd_, line.data() + done, line.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking stdout inherited from the shell: wait for room.
            pollfd entry{fd_, POLLOUT, 0};
            poll(&entry, 1, -1);
        } else if (written == 0 || errno != EINTR) {
            // Any other error, or a write of 0, ends output for good: later lines are dropped
            // silently. EINTR just retries.
            closed_ = true;
        }
    }
}

}  // namespace talvex::spy
