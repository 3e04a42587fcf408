// A SIGALRM every `periodMs`, delivered through a handler installed without
// SA_RESTART, so that every blocking call in its way returns EINTR. Counts
// the signals; restores the timer and the previous handler when it goes.
#pragma once

#include <signal.h>
#include <sys/time.h>

#include <atomic>

namespace talvex::platform::test {

class InterruptingTimer {
public:
    explicit InterruptingTimer(int periodMs)
    {
        count = 0;
        struct sigaction action {};
        action.sa_handler = &OnAlarm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART
        sigaction(SIGALRM, &action, &previous);
        const timeval period{0, static_cast<suseconds_t>(periodMs) * 1000};
        const itimerval timer{period, period};
        setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~InterruptingTimer()
    {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous, nullptr);
    }
    InterruptingTimer(const InterruptingTimer&) = delete;
    InterruptingTimer& operator=(const InterruptingTimer&) = delete;

    static int Count() { return count.load(); }

private:
    static void OnAlarm(int /*signal*/) { count.fetch_add(1); }

    static inline std::atomic<int> count{0};
    struct sigaction previous {};
};

}  // namespace talvex::platform::test
