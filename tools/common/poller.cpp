/*
 * Runs one loop over descriptors, timers and posted tasks, calling them one after another on the
 * loop's thread. A round waits until the earliest deadline at most, then serves ready descriptors,
 * always-ready files, posted tasks and due timers, in that order. Handlers may change the tables
 * while a round runs, so descriptors and timers are looked up again by tag or key just before
 * their call. Other threads touch only the posted tasks, under a mutex, and the eventfd that ends
 * the wait.
 */
#include "common/poller.h"

#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>

namespace talvex::tools {
namespace {

// poll(2)'s event bits are epoll's, bit for bit, for all a tool asks for.
static_assert(POLLIN == EPOLLIN && POLLOUT == EPOLLOUT && POLLPRI == EPOLLPRI &&
              POLLERR == EPOLLERR && POLLHUP == EPOLLHUP && POLLRDHUP == EPOLLRDHUP);

// Bounds one round only: the watches are level-triggered, so a descriptor left out of a full batch
// is reported by a later wait.
constexpr std::size_t kMostEventsARound = 256;
// The wake-up descriptor's tag, which no watch's generation reaches first.
constexpr std::uint64_t kWakeTag = ~std::uint64_t{0};

// Generation in the upper half, descriptor in the lower: descriptor 5 with generation 2 gives
// 0x0000000200000005. RunOnce takes the two apart again.
std::uint64_t Tag(int fd, std::uint32_t generation)
{
    return (std::uint64_t{generation} << 32) | static_cast<std::uint32_t>(fd);
}

}  // namespace

Poller::Poller()
    : epoll_(epoll_create1(EPOLL_CLOEXEC)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      ready_(kMostEventsARound)
{
    if (epoll_.Valid() && wake_.Valid()) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kWakeTag;
        if (epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, wake_.Get(), &event) != 0) {
            wake_.Reset();
        }
    }
}

bool Poller::Watch(int fd, short events, EventHandler handler)
{
    // The old watch goes first, so after a failure below the descriptor has no watch at all.
    Unwatch(fd);
    const std::uint32_t generation = ++generation_;
    epoll_event event{};
    // Through uint16_t, since a negative short would be sign-extended into epoll's high flag bits,
    // such as EPOLLET.
    event.events = static_cast<std::uint16_t>(events);
    event.data.u64 = Tag(fd, generation);
    bool alwaysReady = false;
    if (epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &event) != 0) {
        // EPERM means a file type epoll cannot poll; such a descriptor lives in the table alone
        // and is served by RunAlwaysReady.
        if (errno != EPERM) {
            return false;
        }
        alwaysReady = true;
        ++alwaysReady_;
    }
    watched_[fd] = Watched{events, generation, std::move(handler), alwaysReady};
    return true;
}

void Poller::SetEvents(int fd, short events)
{
    const auto entry = watched_.find(fd);
    if (entry == watched_.end() || entry->second.events == events) {
        return;
    }
    entry->second.events = events;
    if (entry->second.alwaysReady) {
        return;
    }
    epoll_event event{};
    event.events = static_cast<std::uint16_t>(events);
    // The generation stays, so an event already fetched in this round still finds its watch.
    event.data.u64 = Tag(fd, entry->second.generation);
    epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, fd, &event);
}

void Poller::Unwatch(int fd)
{
    const auto entry = watched_.find(fd);
    if (entry == watched_.end()) {
        return;
    }
    if (entry->second.alwaysReady) {
        --alwaysReady_;
    } else {
        // Fails for a descriptor closed behind the watch, which the kernel forgot.
        epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, nullptr);
    }
    watched_.erase(entry);
}

bool Poller::Watching(int fd) const
{
    return watched_.contains(fd);
}

Poller::TimerId Poller::At(Clock::time_point when, Task task)
{
    const TimerId id = nextTimer_++;
    // The id in the key keeps timers with equal times apart and runs them in the order they were
    // started. timerTimes_ lets Cancel() rebuild the key from the id.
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
    // As a task, so that stopping_ is touched only on the loop's thread and a waiting loop wakes.
    // A stop still queued when Run() starts also counts, since Run() clears the flag before its
    // first round.
    Post([this] { stopping_ = true; });
}

bool Poller::RunOnce(Deadline until)
{
    Deadline wakeAt = until;
    if (!timers_.empty()) {
        wakeAt = Earlier(wakeAt, timers_.begin()->first.first);
    }
    // With a file ready the wait gets timeout 0 and only collects what is ready now. Files with
    // events 0 do not count, or a paused one would make the loop spin.
    const bool fileReady =
        alwaysReady_ > 0 && std::any_of(watched_.begin(), watched_.end(), [](const auto& entry) {
            return entry.second.alwaysReady && entry.second.events != 0;
        });
    const int count = epoll_wait(epoll_.Get(), ready_.data(), static_cast<int>(ready_.size()),
                                 fileReady ? 0 : PollTimeoutMs(wakeAt, Clock::now()));
    if (count < 0) {
        return errno == EINTR;
    }
    bool woken = false;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t tag = ready_[i].data.u64;
        if (tag == kWakeTag) {
            woken = true;
            continue;
        }
        const auto entry = watched_.find(static_cast<int>(tag & 0xFFFFFFFFU));
        if (entry == watched_.end() || entry->second.generation != tag >> 32) {
            continue;
        }
        // A copy: the handler may unwatch itself, which destroys the original.
        const EventHandler handler = entry->second.handler;
        handler(static_cast<short>(ready_[i].events));
    }
    if (fileReady) {
        RunAlwaysReady();
    }
    if (woken) {
        std::uint64_t posts = 0;
        // The counter is emptied before the queue: a task posted in between costs at most an empty
        // round, while the other order could lose its wake-up.
        [[maybe_unused]] const ssize_t read = ::read(wake_.Get(), &posts, sizeof posts);
        RunPosted();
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

void Poller::RunAlwaysReady()
{
    // Collected first, because a handler may erase watches and so invalidate an iterator into
    // watched_.
    std::vector<std::pair<int, std::uint32_t>> ready;
    for (const auto& [fd, watch] : watched_) {
        if (watch.alwaysReady && watch.events != 0) {
            ready.emplace_back(fd, watch.generation);
        }
    }
    for (const auto& [fd, generation] : ready) {
        const auto entry = watched_.find(fd);
        if (entry == watched_.end() || entry->second.generation != generation) {
            continue;
        }
        const EventHandler handler = entry->second.handler;
        handler(static_cast<short>(entry->second.events & (POLLIN | POLLOUT)));
    }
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
        // Moved out and erased before the call, so a task that cancels its own id finds nothing to
        // destroy.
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
        // The lock covers the swap only, so a task may itself call Post(); what it posts waits for
        // the next round.
        const std::lock_guard lock(postedLock_);
        tasks.swap(posted_);
    }
    for (const Task& task : tasks) {
        task();
    }
}

}  // namespace talvex::tools
