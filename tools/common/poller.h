// One event loop for a tool: descriptors with the events they wait for
// (poll(2)'s POLLIN, POLLOUT, ...; level-triggered, on epoll so that a
// round costs what is ready, not what is watched), timers on the monotonic
// clock, and tasks that other threads post.
//
// Everything but Post() and Stop() belongs to the thread that runs the
// loop. Handlers run on that thread and may watch, unwatch, start and
// cancel anything, their own entry included; a descriptor unwatched during
// a round gets no further handler call in that round. Unwatch a descriptor
// before closing it: the kernel forgets a closed one silently. A regular
// file, which epoll refuses, is always ready, as poll(2) has it.
#pragma once

#include <poll.h>
#include <sys/epoll.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/deadline.h"
#include "common/unique_fd.h"

namespace talvex::tools {

class Poller {
public:
    // Called with the poll(2) revents of the descriptor (POLLHUP and
    // POLLERR may come without being asked for).
    using EventHandler = std::function<void(short revents)>;
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // False when the epoll or wake-up descriptor could not be made (errno
    // says why); such a poller must not be used.
    bool Valid() const { return epoll_.Valid() && wake_.Valid(); }

    // Waits for `events` on `fd` (which stays the caller's), replacing an
    // earlier watch of it; false when the kernel refuses the descriptor
    // (errno says why). Events 0 keep the descriptor watched but asleep: a
    // handler of a paused descriptor still sees POLLHUP and POLLERR, which
    // are always reported, so use Unwatch() to stop hearing them.
    bool Watch(int fd, short events, EventHandler handler);
    // Changes the events of a watched descriptor; nothing for another.
    void SetEvents(int fd, short events);
    void Unwatch(int fd);
    bool Watching(int fd) const;

    // Runs `task` once, at `when` or in the first round after it.
    TimerId At(Clock::time_point when, Task task);
    TimerId After(Clock::duration delay, Task task)
    {
        return At(Clock::now() + delay, std::move(task));
    }
    // Nothing for a timer that has run or was cancelled.
    void Cancel(TimerId timer);

    // From any thread: runs `task` on the loop's thread in its next round,
    // waking it. Tasks run in the order they were posted.
    void Post(Task task);

    // One round: waits until a descriptor is ready, a timer is due, a task
    // is posted or `until` has come, whichever is first, and runs what is
    // due. False when the wait failed (errno says why); an interrupted wait
    // is no failure.
    bool RunOnce(Deadline until = std::nullopt);

    // Rounds until Stop(); false when a wait failed.
    bool Run();
    // From any thread, a handler included: Run() returns after its round.
    void Stop();

private:
    struct Watched {
        short events;
        std::uint32_t generation;
        EventHandler handler;
        bool alwaysReady;  // a descriptor epoll refuses: a regular file
    };

    void RunAlwaysReady();

    void RunDueTimers(Clock::time_point now);
    void RunPosted();

    UniqueFd epoll_;
    UniqueFd wake_;
    std::map<int, Watched> watched_;
    int alwaysReady_ = 0;  // how many of watched_ are
    // Told to the kernel with each descriptor, so that an event of a
    // descriptor closed and watched anew within one round finds the old
    // watch gone.
    std::uint32_t generation_ = 0;
    std::map<std::pair<Clock::time_point, TimerId>, Task> timers_;
    std::map<TimerId, Clock::time_point> timerTimes_;
    TimerId nextTimer_ = 1;
    std::vector<epoll_event> ready_;

    std::mutex postedLock_;
    std::vector<Task> posted_;
    bool stopping_ = false;
};

}  // namespace talvex::tools
