// Opens beside calls on other handles: a same-address replacement waits for
// the call in flight on the link it replaces, and an open that waits for a
// silent controller holds up no call on another handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Talvex.h"
#include "controller.h"
#include "frames.h"
#include "stopwatch.h"
#include "tcp_peer.h"

namespace talvex::test {
namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

const Bytes kRelayRequest = Request(0x00, 'O', {0x01});
const Bytes kRelayReply = Reply(0x01, 0x00);

// Marks the first frame sent on a slot other than `quiet`.
struct SentMark {
    int quiet = 0;
    std::atomic<bool> sent{false};
};

void MarkSent(void* context, int portHandle, int event, const unsigned char*, int)
{
    auto& mark = *static_cast<SentMark*>(context);
    if (event == TALVEX_TRACE_SENT && portHandle != mark.quiet) {
        mark.sent.store(true);
    }
}

// Waits for the mark, at most `limit`; true when it came.
bool AwaitSent(const SentMark& mark, std::chrono::milliseconds limit)
{
    const Stopwatch stopwatch;
    while (!mark.sent.load()) {
        if (stopwatch.Elapsed() > limit) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

class OpensBesideCalls : public ::testing::Test {
protected:
    void TearDown() override { SetTraceFunction(nullptr, nullptr); }
};

TEST_F(OpensBesideCalls, ReplacementWaitsForTheCallInFlightOnTheLinkItReplaces)
{
    Controller controller(Medium::kTcp);
    const int handle = controller.OpenAnswered();
    // The controller takes its time over the reply; the replacement's
    // connection comes after the first one has ended.
    controller.Peer().Run(Script()
                              .Expect(kRelayRequest)
                              .Pause(300ms)
                              .Send(kRelayReply)
                              .AwaitEnd()
                              .Accept()
                              .AnswerProbe());
    SentMark mark;
    ASSERT_EQ(SetTraceFunction(MarkSent, &mark), RESULT_OK);

    int callResult = -1;
    unsigned char flags = kUnwritten;
    std::thread call([&] {
        unsigned char address = 0x00;
        callResult = SetRelay(&address, 1, &flags, handle);
    });
    ASSERT_TRUE(AwaitSent(mark, 5s)) << "the relay frame never went out";
    unsigned char address = 0x00;
    int newHandle = -1;
    EXPECT_EQ(OpenNetPort(controller.Tcp().Port(), "127.0.0.1", &address, &newHandle), RESULT_OK);
    call.join();
    EXPECT_EQ(callResult, RESULT_OK) << "the call in flight got its reply";
    EXPECT_EQ(flags, 0x00);
    EXPECT_EQ(newHandle, handle) << "the replaced link's slot is the lowest free one";
    EXPECT_EQ(controller.Peer().Finish(), "");
    controller.ExpectWorks();
}

TEST_F(OpensBesideCalls, OpenToASilentControllerHoldsUpNoCallOnAnotherHandle)
{
    constexpr int kExchanges = 200;
    Controller working(Medium::kTcp);
    const int handle = working.OpenAnswered();
    Script script;
    for (int i = 0; i < kExchanges; ++i) {
        script.Exchange(kRelayRequest, kRelayReply);
    }
    working.Peer().Run(script);
    // Takes the connection and never answers the probe.
    TcpListener silent(2);
    SentMark mark;
    mark.quiet = handle;
    ASSERT_EQ(SetTraceFunction(MarkSent, &mark), RESULT_OK);

    std::atomic<bool> openDone{false};
    int openResult = -1;
    std::thread open([&] {
        unsigned char address = 0x00;
        int silentHandle = -1;
        openResult = OpenNetPort(silent.Port(), "127.0.0.2", &address, &silentHandle);
        openDone.store(true);
    });
    ASSERT_TRUE(AwaitSent(mark, 5s)) << "the probe never went out";

    std::chrono::steady_clock::duration slowest{};
    int duringOpen = 0;
    for (int i = 0; i < kExchanges; ++i) {
        unsigned char address = 0x00;
        unsigned char flags = kUnwritten;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SetRelay(&address, 1, &flags, handle), RESULT_OK);
        if (!openDone.load()) {
            ++duringOpen;
            slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        }
    }
    open.join();
    EXPECT_EQ(openResult, ERR_COMM);
    EXPECT_GT(duringOpen, 0);
    // A call that waited for the open would take the probe's 3 s.
    EXPECT_LT(slowest, 900ms) << duringOpen << " exchanges beside the open";
    std::printf("%d exchanges beside the open, the slowest %.3f ms\n", duringOpen,
                std::chrono::duration<double, std::milli>(slowest).count());
    EXPECT_EQ(working.Peer().Finish(), "");
}

}  // namespace
}  // namespace talvex::test
