#include "loop/event_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace talvex::gateway {

EventLoop::EventLoop() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (wakeFd_ < 0) {
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    }
}

EventLoop::~EventLoop()
{
    close(wakeFd_);
}

bool EventLoop::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(postMutex_);
        if (stopped_) {
            return false;
        }
        posted_.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    // A full counter already wakes the loop; nothing is lost when this fails.
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    return true;
}

void EventLoop::Stop()
{
    {
        std::lock_guard lock(postMutex_);
        stopped_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

void EventLoop::Watch(int fd, short events, std::function<void(short)> ready)
{
    watches_[fd] = {events, std::move(ready)};
}

void EventLoop::Unwatch(int fd)
{
    watches_.erase(fd);
}

EventLoop::TimerId EventLoop::AddTimer(std::chrono::milliseconds delay,
                                       std::chrono::milliseconds period,
                                       std::function<void()> fire)
{
    const TimerId id = nextTimer_++;
    timers_[id] = Timer{Clock::now() + delay, period, std::move(fire)};
    return id;
}

void EventLoop::CancelTimer(TimerId id)
{
    timers_.erase(id);
}

int EventLoop::NextWaitMs() const
{
    if (timers_.empty()) {
        return -1;
    }
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [id, timer] : timers_) {
        next = std::min(next, timer.due);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60000));
}

void EventLoop::RunDueTimers()
{
    const Clock::time_point now = Clock::now();
    std::vector<TimerId> due;
    for (const auto& [id, timer] : timers_) {
        if (timer.due <= now) {
            due.push_back(id);
        }
    }
    for (const TimerId id : due) {
        auto found = timers_.find(id);
        if (found == timers_.end()) {
            continue;  // cancelled by an earlier timer
        }
        // The callback may cancel or add timers: run a copy.
        std::function<void()> fire = found->second.fire;
        if (found->second.period.count() > 0) {
            found->second.due = now + found->second.period;
        } else {
            timers_.erase(found);
        }
        fire();
    }
}

void EventLoop::RunPosted()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard lock(postMutex_);
        jobs.swap(posted_);
    }
    for (auto& job : jobs) {
        job();
    }
}

void EventLoop::Run()
{
    std::vector<pollfd> fds;
    std::vector<int> owners;
    while (true) {
        {
            std::lock_guard lock(postMutex_);
            if (stopped_) {
                return;
            }
        }
        fds.assign(1, {wakeFd_, POLLIN, 0});
        owners.clear();
        for (const auto& [fd, watch] : watches_) {
            fds.push_back({fd, watch.first, 0});
            owners.push_back(fd);
        }
        if (poll(fds.data(), fds.size(), NextWaitMs()) < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if (fds[0].revents != 0) {
            RunPosted();
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            const auto watch = watches_.find(owners[i - 1]);
            if (watch != watches_.end()) {
                auto ready = watch->second.second;
                ready(fds[i].revents);
            }
        }
        RunDueTimers();
    }
}

}  // namespace talvex::gateway
