/*
 * Runs descriptor callbacks, timers and posted jobs through one poller. A repeating timer keeps
 * its id here while each round takes a new poller timer, and timers_ links the two. A mutex guards
 * only the stop flag, so timers must be added and cancelled on the loop's thread or before Run.
 */
#include "loop/event_loop.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace talvex::gateway {

EventLoop::EventLoop()
{
    if (!poller_.Valid()) {
        throw std::runtime_error(std::string("cannot make the event loop: ") +
                                 std::strerror(errno));
    }
}

bool EventLoop::Post(std::function<void()> job)
{
    // Held across the hand-over, so Stop cannot set the flag between the test and the post.
    std::lock_guard lock(stopMutex_);
    if (stopped_) {
        return false;
    }
    poller_.Post(std::move(job));
    return true;
}

void EventLoop::Stop()
{
    {
        std::lock_guard lock(stopMutex_);
        stopped_ = true;
    }
    poller_.Stop();
}

void EventLoop::Watch(int fd, short events, std::function<void(short)> ready)
{
    poller_.Watch(fd, events, std::move(ready));
}

void EventLoop::Unwatch(int fd)
{
    poller_.Unwatch(fd);
}

EventLoop::TimerId EventLoop::AddTimer(std::chrono::milliseconds delay,
                                       std::chrono::milliseconds period,
                                       std::function<void()> fire)
{
    const TimerId id = nextTimer_++;
    timers_[id] = std::make_shared<Timer>(Timer{0, period, std::move(fire)});
    Arm(id, delay);
    return id;
}

void EventLoop::Arm(TimerId id, std::chrono::milliseconds delay)
{
    const std::shared_ptr<Timer> timer = timers_.at(id);
    // The lambda shares ownership of the Timer: a callback that cancels its own timer erases the
    // map entry while `fire` is still running.
    timer->current = poller_.After(delay, [this, id, timer] {
        // Re-armed before it fires, so that the callback may cancel it.
        if (timer->period.count() > 0) {
            // The next period counts from this moment, so a late round delays the ones after it.
            Arm(id, timer->period);
        } else {
            timers_.erase(id);
        }
        timer->fire();
    });
}

void EventLoop::CancelTimer(TimerId id)
{
    const auto found = timers_.find(id);
    // An id that has already fired for the last time or was cancelled is ignored.
    if (found != timers_.end()) {
        poller_.Cancel(found->second->current);
        timers_.erase(found);
    }
}

void EventLoop::Run()
{
    {
        std::lock_guard lock(stopMutex_);
        if (stopped_) {
            return;
        }
    }
    if (!poller_.Run()) {
        throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
}

}  // namespace talvex::gateway
