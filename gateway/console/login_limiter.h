// A brake on guessing passwords: each remote address has a few failed
// logins a minute, after which its logins are refused until the minute
// has passed, right secret or not.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace talvex::gateway::console {

class LoginLimiter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    LoginLimiter(std::size_t failuresPerWindow, std::chrono::seconds window, Clock now);

    // Whether `address` may try now.
    bool Allows(const std::string& address);
    void Failed(const std::string& address);

private:
    void Forget(std::chrono::steady_clock::time_point now);

    std::size_t failuresPerWindow_;
    std::chrono::seconds window_;
    Clock now_;
    std::mutex mutex_;
    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> failures_;
};

}  // namespace talvex::gateway::console
