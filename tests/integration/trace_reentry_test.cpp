// A trace function that calls the library back: the inner call is refused
// with 255, sending and writing nothing, and the traced call keeps its
// frame, result and detail. And a trace function changed while other threads
// exchange: every event reaches a function with its own context, and none
// reaches the earlier function once SetTraceFunction has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Talvex.h"
#include "controller.h"
#include "frames.h"
#include "out_params.h"

namespace talvex::test {
namespace {

// Reads the library's last error text. The tests keep it as a string before the next library call,
// so that no later call can affect what they compare.
std::string Detail()
{
    char text[256];
    GetLastErrorDetail(text, sizeof text);
    return text;
}

// A call made from inside the trace function, on the traced link.
struct InnerCall {
    const char* name;
    int (*call)(OutParams& outs, int handle);
    friend void PrintTo(const InnerCall& row, std::ostream* out) { *out << row.name; }
};

// The rows cover exchanges, closes, opens and the setting of the trace function itself. The close
// rows and SetTraceFunction have no output to watch, so for them the tests rely on the result code
// and on the link still working afterwards.
const InnerCall kInnerCalls[] = {
    {"GetClock",
     [](OutParams& o, int h) {
         return GetClock(o.Addr(), o.Buffer("Clock", TALVEX_CLOCK_DATA_SIZE), o.Flags(), h);
     }},
    {"SetRelay", [](OutParams& o, int h) { return SetRelay(o.Addr(), 1, o.Flags(), h); }},
    {"GetActiveData",
     [](OutParams& o, int h) {
         return GetActiveData(o.Buffer("Data", TALVEX_ACTIVE_DATA_NET_SIZE), o.Int("Length", 7), h);
     }},
    {"CloseNetPort", [](OutParams& /*o*/, int h) { return CloseNetPort(h); }},
    {"CloseSpecComPort", [](OutParams& /*o*/, int h) { return CloseSpecComPort(h); }},
    {"CloseComPort", [](OutParams& /*o*/, int /*h*/) { return CloseComPort(); }},
    {"OpenNetPort",
     [](OutParams& o, int /*h*/) {
         return OpenNetPort(1, "127.0.0.1", o.Addr(), o.Int("PortHandle", 7));
     }},
    {"OpenNetEndpoint",
     [](OutParams& o, int /*h*/) {
         return OpenNetEndpoint(1, "127.0.0.1", o.Addr(), o.Int("PortHandle", 7));
     }},
    {"OpenComPort",
     [](OutParams& o, int /*h*/) { return OpenComPort(1, o.Addr(), o.Int("PortHandle", 7)); }},
    {"OpenComPortByName",
     [](OutParams& o, int /*h*/) {
         return OpenComPortByName("/dev/null", o.Addr(), o.Int("PortHandle", 7));
     }},
    {"AutoOpenComPort",
     [](OutParams& o, int /*h*/) {
         return AutoOpenComPort(o.Int("Port", 7), o.Addr(), 0, o.Int("PortHandle", 7));
     }},
    {"SetTraceFunction",
     [](OutParams& /*o*/, int /*h*/) { return SetTraceFunction(nullptr, nullptr); }},
};

// Carries the inner call into the trace function and its outcome back out. The result stays -1 if
// the awaited event never comes, so comparing it with ERR_INVALID_ARGUMENT also proves that the
// inner call was made.
struct Reentry {
    Reentry(const InnerCall* inner, int handle, int event)
        : inner(inner), handle(handle), event(event)
    {
    }
    const InnerCall* inner;
    int handle;
    int event;  // the event to call back in on
    int calls = 0;
    int result = -1;
    std::vector<std::string> changed;
};

void CallBackIn(void* context, int /*portHandle*/, int event, const unsigned char*, int)
{
    auto& reentry = *static_cast<Reentry*>(context);
    // An event of another kind stops at the first test and leaves the count alone. The first
    // matching event sees 0 and goes on, a second sees 1 and returns. The count rises before the
    // inner call, so an event raised by that call could not recurse.
    if (event != reentry.event || reentry.calls++ != 0) {
        return;
    }
    OutParams outs;
    reentry.result = reentry.inner->call(outs, reentry.handle);
    reentry.changed = outs.Changed();
}

class TraceReentry : public ::testing::TestWithParam<InnerCall> {
protected:
    // The context is a local of the test body, so the function must not stay installed into the
    // next test, even when an ASSERT left the body early.
    void TearDown() override { SetTraceFunction(nullptr, nullptr); }
};

TEST_P(TraceReentry, CallFromTheSentEventIsRefusedAndTheOuterCallIsItsOwn)
{
    Controller controller(Medium::kTcp);
    const int handle = controller.OpenAnswered();
    controller.Peer().Run(Script().Exchange(Request(0x00, 'O', {0x01}), Reply(0x01, 0x00)));
    // Installed only after the open, so the probe is not traced and the first sent event belongs
    // to the relay frame.
    Reentry reentry{&GetParam(), handle, TALVEX_TRACE_SENT};
    ASSERT_EQ(SetTraceFunction(CallBackIn, &reentry), RESULT_OK);

    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(SetRelay(&address, 1, &flags, handle), RESULT_OK);
    EXPECT_EQ(address, 0x01);
    EXPECT_EQ(flags, 0x00);
    // The outer call succeeded, so any text here would have come from the refused inner call.
    EXPECT_EQ(Detail(), "");
    // Removed before ExpectWorks, whose exchange then runs untraced.
    ASSERT_EQ(SetTraceFunction(nullptr, nullptr), RESULT_OK);
    EXPECT_EQ(reentry.result, ERR_INVALID_ARGUMENT);
    EXPECT_EQ(reentry.changed, std::vector<std::string>{}) << "the refused call wrote nothing";
    EXPECT_EQ(controller.Peer().Finish(), "") << "only the relay frame went out";
    controller.ExpectWorks();
}

TEST_P(TraceReentry, CallFromTheNoteOfAFailureLeavesTheOuterDetail)
{
    Controller controller(Medium::kTcp);
    const int handle = controller.OpenAnswered();
    // The damaged reply makes the outer call fail, and the note of that failure is the event on
    // which the inner call is tried.
    controller.Peer().Run(
        Script().Exchange(Request(0x00, 'O', {0x01}), Corrupt(Reply(0x01, 0x00), -1)));
    Reentry reentry{&GetParam(), handle, TALVEX_TRACE_NOTE};
    ASSERT_EQ(SetTraceFunction(CallBackIn, &reentry), RESULT_OK);

    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(SetRelay(&address, 1, &flags, handle), ERR_CRC);
    const std::string detail = Detail();
    ASSERT_EQ(SetTraceFunction(nullptr, nullptr), RESULT_OK);
    // The five bytes are the length byte, the address, the status and the two CRC bytes. A refusal
    // that overwrote the detail would show its own text here.
    EXPECT_EQ(detail, "the reply's CRC does not check (5 bytes)");
    EXPECT_EQ(reentry.result, ERR_INVALID_ARGUMENT);
    EXPECT_EQ(reentry.changed, std::vector<std::string>{});
    EXPECT_EQ(controller.Peer().Finish(), "");
    controller.ExpectWorks();
}

// The row's name becomes the test's suffix, so names must be unique and hold only characters that
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Calls,
                         TraceReentry,
                         ::testing::ValuesIn(kInnerCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceReentry, VersionFromInsideATraceFunctionLeavesTheOuterDetail)
{
    Controller controller(Medium::kTcp);
    const int handle = controller.OpenAnswered();
    // The length byte announces six bytes but only three are sent, so the call fails with an
    // incomplete reply and raises a note.
    controller.Peer().Run(Script().Expect(Request(0x00, 'O', {0x01})).Send(Hex("06 01 00")));
    // The trace function is a lambda that must convert to a function pointer and so cannot
    // capture. The version leaves it through the context instead.
    struct Seen {
        int version = 0;
    } seen;
    ASSERT_EQ(SetTraceFunction(
                  [](void* context, int, int event, const unsigned char*, int) {
                      if (event == TALVEX_TRACE_NOTE) {
                          static_cast<Seen*>(context)->version = GetLibraryVersion();
                      }
                  },
                  &seen),
              RESULT_OK);
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(SetRelay(&address, 1, &flags, handle), ERR_COMM);
    const std::string detail = Detail();
    ASSERT_EQ(SetTraceFunction(nullptr, nullptr), RESULT_OK);
    EXPECT_EQ(seen.version, TALVEX_VERSION_NUMBER);
    // A search that may match only at position 0 is a prefix test; the rest of the text is left
    // open.
    EXPECT_EQ(detail.rfind("reply incomplete", 0), 0U) << detail;
    EXPECT_EQ(controller.Peer().Finish(), "");
}

// Two trace functions, each with a context of its own, swapped while other
// threads exchange.
struct Sink {
    // True from just before this sink's function is installed until the installation of the other
    // one has returned.
    std::atomic<bool> current{false};
    std::atomic<long> calls{0};
    std::atomic<long> wrongContext{0};
    std::atomic<long> afterReplaced{0};
};
// The sinks are globals because their addresses are template arguments, which need static storage.
Sink sinkA;
Sink sinkB;

// The sink is fixed at compile time while the context arrives at run time, so a function paired
// with the other one's context is caught. CountEvent<&sinkA> called with &sinkB raises
// sinkA.wrongContext. The counters are atomic because several polling threads can be in here at
// once.
template <Sink* kOwn>
void CountEvent(void* context, int, int, const unsigned char*, int)
{
    kOwn->calls.fetch_add(1);
    if (context != kOwn) {
        kOwn->wrongContext.fetch_add(1);
    }
    if (!kOwn->current.load()) {
        kOwn->afterReplaced.fetch_add(1);
    }
}

TEST(TraceSwap, EveryEventMeetsItsOwnContextAndNoneTheReplacedFunction)
{
    constexpr int kExchanges = 1500;
    constexpr int kPollers = 3;
    std::vector<std::unique_ptr<Controller>> controllers;
    Script script;
    for (int i = 0; i < kExchanges; ++i) {
        script.Exchange(Request(0x00, 'O', {0x01}), Reply(0x01, 0x00));
    }
    for (int i = 0; i < kPollers; ++i) {
        controllers.push_back(std::make_unique<Controller>(Medium::kTcp, NetOpen::kEndpoint));
        controllers.back()->OpenAnswered();
        controllers.back()->Peer().Run(script);
    }
    std::atomic<int> pollersLeft{kPollers};
    std::atomic<int> failures{0};
    std::vector<std::thread> pollers;
    pollers.reserve(controllers.size());
    for (const auto& controller : controllers) {
        // The handle is copied into the thread. The counters are captured by reference and outlive
        // the threads, which are joined below.
        pollers.emplace_back([&, handle = controller->Handle()] {
            for (int i = 0; i < kExchanges; ++i) {
                unsigned char address = 0x00;
                unsigned char flags = 0;
                if (SetRelay(&address, 1, &flags, handle) != RESULT_OK) {
                    failures.fetch_add(1);
                }
            }
            pollersLeft.fetch_sub(1);
        });
    }
    long swaps = 0;
    while (pollersLeft.load() > 0) {
        // Even swaps install A and odd ones B. On swap 0 the earlier sink is B, which was not
        // installed yet and whose flag is already false.
        Sink& next = swaps % 2 == 0 ? sinkA : sinkB;
        Sink& earlier = swaps % 2 == 0 ? sinkB : sinkA;
        // Must come before the installation: an event can reach the new function before
        // SetTraceFunction returns, and would otherwise count as late.
        next.current.store(true);
        EXPECT_EQ(
            SetTraceFunction(&next == &sinkA ? CountEvent<&sinkA> : CountEvent<&sinkB>, &next),
            RESULT_OK);
        // Cleared only after the return, since events may still reach the earlier function while
        // the swap is under way. One that arrives from here on raises afterReplaced.
        earlier.current.store(false);
        ++swaps;
    }
    for (std::thread& poller : pollers) {
        poller.join();
    }
    ASSERT_EQ(SetTraceFunction(nullptr, nullptr), RESULT_OK);
    sinkA.current.store(false);
    sinkB.current.store(false);

    EXPECT_EQ(failures.load(), 0);
    for (const auto& controller : controllers) {
        EXPECT_EQ(controller->Peer().Finish(), "");
    }
    EXPECT_EQ(sinkA.wrongContext.load() + sinkB.wrongContext.load(), 0);
    EXPECT_EQ(sinkA.afterReplaced.load() + sinkB.afterReplaced.load(), 0);
    // Without any event the zero counts above would prove nothing.
    EXPECT_GT(sinkA.calls.load() + sinkB.calls.load(), 0);
    std::printf("%ld swaps, %ld and %ld events\n", swaps, sinkA.calls.load(), sinkB.calls.load());
}

}  // namespace
}  // namespace talvex::test
