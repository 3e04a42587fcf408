// talvex-spy started between a benchmark and its answering controller,
// printing as it does for people; a thread reads its output away, as a
// terminal would. Stopped with SIGTERM by its PID.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace talvex::bench {

class SpyRelay {
public:
    // In front of a TCP controller on 127.0.0.1:port.
    static SpyRelay Tcp(std::uint16_t port);
    // In front of the serial device at `path`.
    static SpyRelay Serial(const std::string& path);

    SpyRelay(const SpyRelay&) = delete;
    SpyRelay& operator=(const SpyRelay&) = delete;
    ~SpyRelay();

    // Whether the spy said it was ready.
    bool IsRunning() const { return ready_; }
    // Where hosts reach the spy: its TCP port, or its pty.
    std::uint16_t Port() const { return port_; }
    const std::string& Pty() const { return pty_; }

private:
    explicit SpyRelay(const std::vector<std::string>& args);

    tools::ChildProcess process_;
    bool ready_ = false;
    std::uint16_t port_ = 0;
    std::string pty_;
    std::atomic<bool> stopping_ = false;
    std::thread drain_;
};

}  // namespace talvex::bench
