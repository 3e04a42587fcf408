#include "common/poller.h"

#include <sys/eventfd.h>

#include <cerrno>

namespace talvex::tools {

Poller::Poller() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Poller::Watch(int fd, short events, EventHandler handler)
{
    watched_[fd] = Watched{events, ++generation_, std::move(handler)};
}

void Poller::SetEvents(int fd, short events)
{
    if (const auto entry = watched_.find(fd); entry != watched_.end()) {
        entry->second.events = events;
    }
}

void Poller::Unwatch(int fd)
{
    watched_.erase(fd);
}

bool Poller::Watching(int fd) const
{
    return watched_.contains(fd);
}

Poller::TimerId Poller::At(Clock::time_point when, Task task)
{
    const TimerId id = nextTimer_++;
    timers_.emplace(std::pair(when, id), std::move(task));
    timerTimes_.emplace(id, when);
    return id;
}

void Poller::Cancel(TimerId timer)
{
    if (const auto entry = timerTimes_.find(timer); entry != timerTimes_.end()) {
        timers_.erase(std::pair(entry->second, timer));
        timerTimes_.erase(entry);
    }
}

void Poller::Post(Task task)
{
    {
        const std::lock_guard lock(postedLock_);
        posted_.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    // A full counter already wakes the loop, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(wake_.Get(), &one, sizeof one);
}

void Poller::Stop()
{
    Post([this] { stopping_ = true; });
}

bool Poller::RunOnce(Deadline until)
{
    fds_.clear();
    fds_.push_back({wake_.Get(), POLLIN, 0});
    // The generation of each entry, so that a descriptor closed and watched
    // again by a handler of this round is not given the old round's events.
    std::vector<std::pair<int, std::uint64_t>> entries;
    entries.reserve(watched_.size());
    for (const auto& [fd, watch] : watched_) {
        fds_.push_back({fd, watch.events, 0});
        entries.emplace_back(fd, watch.generation);
    }
    Deadline wakeAt = until;
    if (!timers_.empty()) {
        wakeAt = Earlier(wakeAt, timers_.begin()->first.first);
    }
    if (poll(fds_.data(), fds_.size(), PollTimeoutMs(wakeAt, Clock::now())) < 0) {
        return errno == EINTR;
    }
    if (fds_[0].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wake_.Get(), &count, sizeof count);
        RunPosted();
    }
    for (std::size_t i = 1; i < fds_.size(); ++i) {
        if (fds_[i].revents == 0) {
            continue;
        }
        const auto entry = watched_.find(entries[i - 1].first);
        if (entry == watched_.end() || entry->second.generation != entries[i - 1].second) {
            continue;
        }
        // A copy: the handler may unwatch itself, which destroys the original.
        const EventHandler handler = entry->second.handler;
        handler(fds_[i].revents);
    }
    RunDueTimers(Clock::now());
    return true;
}

bool Poller::Run()
{
    stopping_ = false;
    while (!stopping_) {
        if (!RunOnce()) {
            return false;
        }
    }
    return true;
}

void Poller::RunDueTimers(Clock::time_point now)
{
    // Only the timers due when the round began, so that a task starting a
    // timer due at once lets the descriptors have their turn first; and one
    // at a time, since a task may cancel another that is due.
    std::vector<std::pair<Clock::time_point, TimerId>> due;
    for (auto timer = timers_.begin(); timer != timers_.end() && timer->first.first <= now;
         ++timer) {
        due.push_back(timer->first);
    }
    for (const auto& key : due) {
        const auto timer = timers_.find(key);
        if (timer == timers_.end()) {
            continue;
        }
        const Task task = std::move(timer->second);
        timerTimes_.erase(key.second);
        timers_.erase(timer);
        task();
    }
}

void Poller::RunPosted()
{
    std::vector<Task> tasks;
    {
        const std::lock_guard lock(postedLock_);
        tasks.swap(posted_);
    }
    for (const Task& task : tasks) {
        task();
    }
}

}  // namespace talvex::tools
