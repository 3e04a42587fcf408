// talvex-spy started between a benchmark and its answering controller,
// printing as it does for people; a thread reads its output away, as a
// terminal would. Stopped with SIGTERM by its PID.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace talvex::bench {

class SpyRelay {
public:
    // In front of a TCP controller on 127.0.0.1:port.
    static SpyRelay Tcp(std::uint16_t port);
    // In front of the serial device at `path`.
    static SpyRelay Serial(const std::string& path);

    SpyRelay(const SpyRelay&) = delete;
    SpyRelay& operator=(const SpyRelay&) = delete;
    SpyRelay(SpyRelay&& other) noexcept;
    ~SpyRelay();

    bool IsRunning() const { return pid_ > 0; }
    // Where hosts reach the spy: its TCP port, or its pty.
    std::uint16_t Port() const { return port_; }
    const std::string& Pty() const { return pty_; }

private:
    explicit SpyRelay(const std::vector<std::string>& args);

    pid_t pid_ = -1;
    int output_ = -1;
    std::uint16_t port_ = 0;
    std::string pty_;
    std::thread drain_;
};

}  // namespace talvex::bench
