// The tools' poll loop with real descriptors (pipes) and the real clock;
// every wait is for an event, and the few time limits are generous bounds.
#include "common/poller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/deadline.h"

namespace talvex::tools {
namespace {

using std::chrono::milliseconds;

struct Pipe {
    Pipe()
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        reader = UniqueFd(fds[0]);
        writer = UniqueFd(fds[1]);
    }
    void Put(char c) const { ASSERT_EQ(write(writer.Get(), &c, 1), 1); }
    // The read blocks, so this may run only when a byte is known to be there. It takes one byte
    // and no more; a handler that skips it leaves its descriptor readable, and it comes up again
    // in the next round.
    char Take() const
    {
        char c = 0;
        EXPECT_EQ(read(reader.Get(), &c, 1), 1);
        return c;
    }
    UniqueFd reader;
    UniqueFd writer;
};

// Rounds until `done` holds, at most `rounds` of them.
template <typename Condition>
bool RunUntil(Poller& poller, Condition done, int rounds = 1000)
{
    // The condition is tested before each round, so one that already holds costs no round at all.
    // A round without events still ends after 5 s, and a failed RunOnce gives false at once.
    for (int i = 0; i < rounds && !done(); ++i) {
        if (!poller.RunOnce(Clock::now() + milliseconds(5000))) {
            return false;
        }
    }
    return done();
}

// The timeout is rounded up to whole milliseconds: 250001 us become 251. Rounded down, a wait
// would end just before its deadline, and the loop would go round with a timeout of 0 until the
// time came. No deadline gives -1, which poll takes as endless; a past one gives 0, and three
// hours are cut to 60000.
TEST(Deadline, PollTimeoutRoundsUpAndBounds)
{
    const Clock::time_point now = Clock::now();
    struct Case {
        Deadline deadline;
        int expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, -1},
        {now, 0},
        {now - milliseconds(50), 0},
        {now + std::chrono::microseconds(1), 1},
        {now + milliseconds(250), 250},
        {now + std::chrono::microseconds(250001), 251},
        {now + std::chrono::hours(3), 60000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PollTimeoutMs(c.deadline, now), c.expected);
    }
}

// An empty deadline means none at all, so it loses against any time. A plain comparison of
// optionals would get this wrong, since std::nullopt orders before every value.
TEST(Deadline, EarlierTakesTheFirstThatExists)
{
    const Clock::time_point now = Clock::now();
    const Clock::time_point later = now + milliseconds(1);
    EXPECT_EQ(Earlier(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(Earlier(now, std::nullopt), now);
    EXPECT_EQ(Earlier(std::nullopt, now), now);
    EXPECT_EQ(Earlier(later, now), now);
    EXPECT_EQ(Earlier(now, later), now);
}

TEST(Poller, CallsTheHandlerOfAReadyDescriptorOnly)
{
    Poller poller;
    ASSERT_TRUE(poller.Valid());
    Pipe first;
    Pipe second;
    std::string seen;
    poller.Watch(first.reader.Get(), POLLIN, [&](short) { seen += first.Take(); });
    poller.Watch(second.reader.Get(), POLLIN, [&](short) { seen += second.Take(); });
    // Only the second pipe holds a byte. A wrong call of the first handler would block in Take
    // instead of passing unnoticed.
    second.Put('b');
    ASSERT_TRUE(RunUntil(poller, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen, "b");
    first.Put('a');
    ASSERT_TRUE(RunUntil(poller, [&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, "ba");
}

TEST(Poller, PausedDescriptorWaitsUntilItsEventsAreBack)
{
    Poller poller;
    Pipe pipe;
    int calls = 0;
    // Watched with no events: the descriptor is registered, but a byte in it must not lead to a
    // call until SetEvents asks for reading.
    poller.Watch(pipe.reader.Get(), 0, [&](short) {
        ++calls;
        pipe.Take();
    });
    pipe.Put('x');
    bool timerRan = false;
    // The timer proves that the loop really waited and went on while the byte lay in the pipe;
    // without it, zero calls could just mean that no round had run.
    poller.After(milliseconds(20), [&] { timerRan = true; });
    ASSERT_TRUE(RunUntil(poller, [&] { return timerRan; }));
    EXPECT_EQ(calls, 0);
    // No second byte is written. The one from before is still unread, so asking for POLLIN must be
    // enough to report it.
    poller.SetEvents(pipe.reader.Get(), POLLIN);
    ASSERT_TRUE(RunUntil(poller, [&] { return calls == 1; }));
}

TEST(Poller, HandlerThatUnwatchesAnotherKeepsItFromBeingCalled)
{
    Poller poller;
    Pipe first;
    Pipe second;
    std::vector<int> called;
    // Both ready in one round; whichever runs first removes the other.
    poller.Watch(first.reader.Get(), POLLIN, [&](short) {
        // Neither handler takes its byte, so each also removes itself; otherwise its pipe would
        // stay readable and it would be called in every later round.
        called.push_back(1);
        poller.Unwatch(second.reader.Get());
        poller.Unwatch(first.reader.Get());
    });
    poller.Watch(second.reader.Get(), POLLIN, [&](short) {
        called.push_back(2);
        poller.Unwatch(first.reader.Get());
        poller.Unwatch(second.reader.Get());
    });
    first.Put('a');
    second.Put('b');
    ASSERT_TRUE(RunUntil(poller, [&] { return !called.empty(); }));
    bool timerRan = false;
    // Further rounds up to this timer give a leftover event the chance to show. If the removed
    // handler were still called, the list would hold two entries.
    poller.After(milliseconds(10), [&] { timerRan = true; });
    ASSERT_TRUE(RunUntil(poller, [&] { return timerRan; }));
    EXPECT_EQ(called.size(), 1U);
    EXPECT_FALSE(poller.Watching(first.reader.Get()));
    EXPECT_FALSE(poller.Watching(second.reader.Get()));
}

TEST(Poller, HangUpReachesAHandlerThatAskedForReadingOnly)
{
    Poller poller;
    Pipe pipe;
    short events = 0;
    poller.Watch(pipe.reader.Get(), POLLIN, [&](short revents) {
        events = revents;
        // A hang-up does not go away by itself, so the handler stops watching or it would be
        // called round after round.
        poller.Unwatch(pipe.reader.Get());
    });
    // Closing the only writer raises POLLHUP on the reader. poll reports that flag whether or not
    // it was asked for, and the poller has to pass it on.
    pipe.writer.Reset();
    ASSERT_TRUE(RunUntil(poller, [&] { return events != 0; }));
    EXPECT_NE(events & POLLHUP, 0);
}

TEST(Poller, TimersRunInTheOrderOfTheirTimes)
{
    Poller poller;
    std::string order;
    const Clock::time_point now = Clock::now();
    // Added latest first, so the order must come from the times. The two timers at 10 ms share one
    // time and must run in the order they were added, which gives "abc".
    poller.At(now + milliseconds(30), [&] { order += 'c'; });
    poller.At(now + milliseconds(10), [&] { order += 'a'; });
    poller.At(now + milliseconds(10), [&] { order += 'b'; });
    ASSERT_TRUE(RunUntil(poller, [&] { return order.size() == 3; }));
    EXPECT_EQ(order, "abc");
    // The last timer is due at 30 ms, so ending sooner would mean that it ran early.
    EXPECT_GE(Clock::now(), now + milliseconds(30));
}

TEST(Poller, CancelledTimerNeverRunsEvenWhenDueInTheSameRound)
{
    Poller poller;
    const Clock::time_point when = Clock::now() + milliseconds(5);
    bool secondRan = false;
    Poller::TimerId second = 0;
    // The id is captured by reference because the second timer does not exist yet; it is assigned
    // on the next line, before any round runs. Both are due at the same moment, so the first
    // cancels one that may already be picked for this round.
    poller.At(when, [&] { poller.Cancel(second); });
    second = poller.At(when, [&] { secondRan = true; });
    const Poller::TimerId third = poller.At(when, [] { FAIL() << "cancelled before it was due"; });
    poller.Cancel(third);
    bool after = false;
    // Due 10 ms after the others, so once it has run, the cancelled timers have had their chance.
    poller.At(when + milliseconds(10), [&] { after = true; });
    ASSERT_TRUE(RunUntil(poller, [&] { return after; }));
    EXPECT_FALSE(secondRan);
    poller.Cancel(second);  // long gone: nothing happens
}

TEST(Poller, TimerStartedByATimerDueAtOnceWaitsForTheNextRound)
{
    Poller poller;
    int rounds = 0;
    bool inner = false;
    // The inner timer is already due when it is added, yet it has to wait: round one runs the
    // outer timer, round two the inner. A timer that keeps starting another can then not hold one
    // round forever and starve the descriptors.
    poller.At(Clock::now(), [&] { poller.At(Clock::now(), [&] { inner = true; }); });
    while (!inner && rounds < 10) {
        ASSERT_TRUE(poller.RunOnce(Clock::now() + milliseconds(5000)));
        ++rounds;
    }
    EXPECT_TRUE(inner);
    EXPECT_EQ(rounds, 2);
}

TEST(Poller, RoundEndsAtItsDeadlineWhenNothingHappens)
{
    Poller poller;
    const Clock::time_point start = Clock::now();
    // RunOnce returns true here although nothing happened, so its result tells of failure and not
    // of whether a handler ran.
    ASSERT_TRUE(poller.RunOnce(start + milliseconds(50)));
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, milliseconds(50));
    EXPECT_LT(waited, milliseconds(3000));
}

TEST(Poller, TasksPostedFromOtherThreadsWakeTheLoopAndRunInOrder)
{
    Poller poller;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The task copies t and i, since it runs later on the loop's thread when both have
                // moved on. All tasks run on that one thread, so the lists need no lock.
                poller.Post([&, t, i] { seen[t].push_back(i); });
            }
        });
    }
    int total = 0;
    // No deadline: only the posts can end each wait.
    while (total < kThreads * kEach) {
        ASSERT_TRUE(poller.RunOnce());
        total = 0;
        for (const auto& list : seen) {
            total += static_cast<int>(list.size());
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& list : seen) {
        for (int i = 0; i < kEach; ++i) {
            // Order is promised only among the posts of one thread, so each list must count 0, 1,
            // 2 and so on up to 499. Nothing is checked about how the threads mix.
            ASSERT_EQ(list[i], i);
        }
    }
}

TEST(Poller, StopFromAnotherThreadEndsRun)
{
    Poller poller;
    std::atomic<bool> ran = false;
    // Stop may be called before Run has even begun, so it has to be remembered. The task was
    // posted first and must still run before Run returns.
    std::thread stopper([&] {
        poller.Post([&] { ran = true; });
        poller.Stop();
    });
    EXPECT_TRUE(poller.Run());
    stopper.join();
    EXPECT_TRUE(ran);
}

TEST(Poller, StopFromAHandlerEndsRunAfterItsRound)
{
    Poller poller;
    Pipe pipe;
    int calls = 0;
    poller.Watch(pipe.reader.Get(), POLLIN, [&](short) {
        ++calls;
        pipe.Take();
        poller.Stop();
    });
    pipe.Put('x');
    EXPECT_TRUE(poller.Run());
    EXPECT_EQ(calls, 1);
}

TEST(Poller, WatchingAgainReplacesTheHandler)
{
    Poller poller;
    Pipe pipe;
    std::string seen;
    // This handler never takes the byte and must not run at all; if both were kept, "old" would
    // show up in the text.
    poller.Watch(pipe.reader.Get(), POLLIN, [&](short) { seen += "old"; });
    poller.Watch(pipe.reader.Get(), POLLIN, [&](short) {
        seen += "new";
        pipe.Take();
    });
    pipe.Put('x');
    ASSERT_TRUE(RunUntil(poller, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen, "new");
}

TEST(Poller, DescriptorNumberReusedAfterACloseGetsItsNewHandler)
{
    Poller poller;
    auto first = std::make_unique<Pipe>();
    const int number = first->reader.Get();
    poller.Watch(number, POLLIN, [](short) { FAIL() << "the closed pipe's handler"; });
    // Closed behind the watch: the kernel forgets it, the poller does not
    // yet; a new descriptor with the same number is watched afresh.
    first.reset();
    Pipe second;
    // The system hands out the lowest free number, and pipe fills the reading end first, so the
    // new reader gets the number just closed.
    ASSERT_EQ(second.reader.Get(), number);
    std::string seen;
    ASSERT_TRUE(poller.Watch(number, POLLIN, [&](short) { seen += second.Take(); }));
    second.Put('n');
    ASSERT_TRUE(RunUntil(poller, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen, "n");
}

TEST(Poller, RegularFileIsAlwaysReadyAsPollHasIt)
{
    Poller poller;
    std::string path = (std::filesystem::temp_directory_path() / "talvex-poller-XXXXXX").string();
    const UniqueFd file(mkstemp(path.data()));
    ASSERT_TRUE(file.Valid());
    // The name goes at once, while the open descriptor keeps the file alive, so nothing is left
    // behind however the test ends.
    unlink(path.c_str());
    int calls = 0;
    short seen = 0;
    ASSERT_TRUE(poller.Watch(file.Get(), POLLIN, [&](short events) {
        seen = events;
        // The file is reported again although nothing was read or written. At the third call the
        // handler pauses its own descriptor, which has to hold from the next round on.
        if (++calls == 3) {
            poller.SetEvents(file.Get(), 0);
        }
    }));
    ASSERT_TRUE(RunUntil(poller, [&] { return calls == 3; }));
    EXPECT_EQ(seen, POLLIN);
    // Asleep, it waits like any other.
    bool timerRan = false;
    poller.After(milliseconds(10), [&] { timerRan = true; });
    ASSERT_TRUE(RunUntil(poller, [&] { return timerRan; }));
    EXPECT_EQ(calls, 3);
    poller.Unwatch(file.Get());
}

TEST(Poller, ManyQuietDescriptorsAndOneBusy)
{
    Poller poller;
    std::vector<std::unique_ptr<Pipe>> quiet;
    for (int i = 0; i < 300; ++i) {
        quiet.push_back(std::make_unique<Pipe>());
        poller.Watch(quiet.back()->reader.Get(), POLLIN, [](short) { FAIL() << "quiet pipe"; });
    }
    Pipe busy;
    int calls = 0;
    poller.Watch(busy.reader.Get(), POLLIN, [&](short) {
        busy.Take();
        ++calls;
    });
    for (int i = 0; i < 100; ++i) {
        // One byte at a time, so each turn must bring exactly one more call, with 300 silent
        // descriptors beside it.
        busy.Put('b');
        ASSERT_TRUE(RunUntil(poller, [&] { return calls == i + 1; }));
    }
    for (const auto& pipe : quiet) {
        poller.Unwatch(pipe->reader.Get());
    }
}

}  // namespace
}  // namespace talvex::tools
