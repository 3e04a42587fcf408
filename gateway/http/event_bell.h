// Rung whenever events were committed, so live streams wake at once instead
// of polling the store.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace talvex::gateway {

class EventBell {
public:
    void Ring()
    {
        {
            std::lock_guard lock(mutex_);
            ++rings_;
        }
        rung_.notify_all();
    }

    std::uint64_t Rings()
    {
        std::lock_guard lock(mutex_);
        return rings_;
    }

    // Waits until the bell rang after `seen` or `limit` passed, or Close was
    // called; returns the count of rings.
    std::uint64_t WaitAfter(std::uint64_t seen, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        rung_.wait_for(lock, limit, [&] { return closed_ || rings_ != seen; });
        return rings_;
    }

    // Wakes every waiter for good, as the server stops.
    void Close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        rung_.notify_all();
    }

    bool Closed()
    {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable rung_;
    std::uint64_t rings_ = 0;
    bool closed_ = false;
};

}  // namespace talvex::gateway
