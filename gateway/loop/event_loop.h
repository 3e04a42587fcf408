// The one loop that everything but the portal workers runs on: descriptors,
// timers and jobs posted from other threads, each run on the loop's thread.
// It is the tools' poller with repeating timers and a stop that refuses
// later posts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "common/poller.h"

namespace talvex::gateway {

class EventLoop {
public:
    using TimerId = std::uint64_t;

    // Throws std::runtime_error when the poller cannot be made.
    EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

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

    // Runs until Stop; returns at once if Stop came first. Throws
    // std::runtime_error when poll(2) fails.
    void Run();
    // Safe from any thread.
    void Stop();

private:
    struct Timer {
        tools::Poller::TimerId current = 0;
        std::chrono::milliseconds period{0};
        std::function<void()> fire;
    };

    void Arm(TimerId id, std::chrono::milliseconds delay);

    tools::Poller poller_;
    std::mutex stopMutex_;
    bool stopped_ = false;
    std::map<TimerId, std::shared_ptr<Timer>> timers_;
    TimerId nextTimer_ = 1;
};

}  // namespace talvex::gateway
