/*
 * Keeps the times of recent failed logins for each address and refuses an address that has reached
 * the limit within the window. Allows only asks, so the caller must report each failure through
 * Failed. Both drop old times first, under one mutex.
 */
#include "console/login_limiter.h"

namespace talvex::gateway::console {

LoginLimiter::LoginLimiter(std::size_t failuresPerWindow, std::chrono::seconds window, Clock now)
    : failuresPerWindow_(failuresPerWindow), window_(window), now_(std::move(now))
{
}

bool LoginLimiter::Allows(const std::string& address)
{
    const std::lock_guard lock(mutex_);
    Forget(now_());
    const auto found = failures_.find(address);
    return found == failures_.end() || found->second.size() < failuresPerWindow_;
}

void LoginLimiter::Failed(const std::string& address)
{
    const std::lock_guard lock(mutex_);
    const auto now = now_();
    Forget(now);
    failures_[address].push_back(now);
}

void LoginLimiter::Forget(std::chrono::steady_clock::time_point now)
{
    for (auto it = failures_.begin(); it != failures_.end();) {
        auto& times = it->second;
        // Times are appended in order, so the oldest is in front. With a 60-second window, a
        // failure at 0 s is dropped at 60 s.
        while (!times.empty() && now - times.front() >= window_) {
            times.pop_front();
        }
        it = times.empty() ? failures_.erase(it) : std::next(it);
    }
}

}  // namespace talvex::gateway::console
