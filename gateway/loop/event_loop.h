// The one loop that everything but the portal workers runs on: descriptors,
// timers and jobs posted from other threads, each run on the loop's thread.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace talvex::gateway {

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using TimerId = std::uint64_t;

    EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;
    ~EventLoop();

    // Runs `job` on the loop's thread soon; safe from any thread. Returns
    // false when the loop has stopped, and the job is dropped.
    bool Post(std::function<void()> job);

    // Calls `ready(revents)` whenever `fd` shows one of `events`.
    void Watch(int fd, short events, std::function<void(short)> ready);
    void Unwatch(int fd);

    // Calls `fire` after `delay`, and again every `period` if it is not zero.
    TimerId AddTimer(std::chrono::milliseconds delay,
                     std::chrono::milliseconds period,
                     std::function<void()> fire);
    void CancelTimer(TimerId id);

    // Runs until Stop; returns at once if Stop came first.
    void Run();
    // Safe from any thread.
    void Stop();

private:
    struct Timer {
        Clock::time_point due;
        std::chrono::milliseconds period;
        std::function<void()> fire;
    };

    int NextWaitMs() const;
    void RunDueTimers();
    void RunPosted();

    int wakeFd_ = -1;
    std::mutex postMutex_;
    std::deque<std::function<void()>> posted_;
    bool stopped_ = false;

    std::map<int, std::pair<short, std::function<void(short)>>> watches_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimer_ = 1;
};

}  // namespace talvex::gateway
