// SetTraceFunction: a set function sees every trace point with its context,
// and NULL turns tracing off again; on the fake, the exact events of whole
// exchanges and of failures on both media.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Talvex.h"
#include "detail_text.h"
#include "diagnostics/trace.h"
#include "fake_test.h"

namespace talvex::test {
namespace {

// One recorded call. The defaulted comparison lets whole lists of events be checked at once, order
// included.
struct TraceEvent {
    int portHandle;
    int event;
    std::string bytes;
    bool operator==(const TraceEvent&) const = default;
};

// The context is the vector that was given to SetTraceFunction. The bytes are copied with their
// length, so an event outlives the traced buffer and keeps any zero bytes in it.
void Collect(void* context, int portHandle, int event, const unsigned char* bytes, int length)
{
    static_cast<std::vector<TraceEvent>*>(context)->push_back(
        {portHandle, event, std::string(reinterpret_cast<const char*>(bytes), length)});
}

class TraceTest : public ::testing::Test {
protected:
    // The set function outlasts a single test, while the vector it writes to is destroyed with the
    // fixture. Clearing it here keeps later trace points from writing to a dead vector.
    void TearDown() override { SetTraceFunction(nullptr, nullptr); }
    std::vector<TraceEvent> seen;
};

TEST_F(TraceTest, SetFunctionSeesEveryEventWithItsContext)
{
    EXPECT_EQ(SetTraceFunction(Collect, &seen), 0);
    const std::uint8_t frame[] = {0x05, 0x00, 0x47, 0x00};
    diagnostics::Trace(3, TALVEX_TRACE_SENT, frame, sizeof frame);
    // Only the given length is traced, so two of the four bytes must show up.
    diagnostics::Trace(3, TALVEX_TRACE_RECEIVED, frame, 2);
    diagnostics::TraceNote(200, "link closed");
    // The lengths are spelled out because the frame contains zero bytes, at which a plain literal
    // would be cut short.
    const std::vector<TraceEvent> expected = {
        {3, TALVEX_TRACE_SENT, std::string("\x05\x00\x47\x00", 4)},
        {3, TALVEX_TRACE_RECEIVED, std::string("\x05\x00", 2)},
        {200, TALVEX_TRACE_NOTE, "link closed"},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(TraceTest, NullFunctionTurnsTracingOff)
{
    const std::uint8_t frame[] = {0x05};
    diagnostics::Trace(1, TALVEX_TRACE_SENT, frame, sizeof frame);
    ASSERT_EQ(SetTraceFunction(Collect, &seen), 0);
    diagnostics::Trace(1, TALVEX_TRACE_SENT, frame, sizeof frame);
    // The context is still given here, which shows that the null function alone switches tracing
    // off. Of the three frames and the note, only the frame traced while Collect was set is
    // counted.
    EXPECT_EQ(SetTraceFunction(nullptr, &seen), 0);
    diagnostics::Trace(1, TALVEX_TRACE_SENT, frame, sizeof frame);
    diagnostics::TraceNote(1, "unseen");
    EXPECT_EQ(seen.size(), 1U);
}

TEST_F(TraceTest, NewFunctionReplacesTheOld)
{
    std::vector<TraceEvent> second;
    ASSERT_EQ(SetTraceFunction(Collect, &seen), 0);
    ASSERT_EQ(SetTraceFunction(Collect, &second), 0);
    // The note goes to the second vector alone: setting a function replaces the earlier one
    // together with its context.
    diagnostics::TraceNote(1, "to the second");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(second.size(), 1U);
}

std::string Text(const Bytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

class ExchangeTraceTest : public FakeTest {
protected:
    void TearDown() override
    {
        // Tracing is turned off before the base class cleans up, so nothing that its clean-up does
        // can be recorded.
        SetTraceFunction(nullptr, nullptr);
        FakeTest::TearDown();
    }

    // Runs one complete exchange for the tests below and returns only its result, since they look
    // at the events and not at the values read.
    static int WorkParameters(int handle)
    {
        unsigned char address = kControllerAddress;
        unsigned char params[4] = {};
        unsigned char flags = 0;
        return GetWorkParameter(&address, &params[0], &params[1], &params[2], &params[3], &flags,
                                handle);
    }

    std::vector<TraceEvent> seen;
};

const Bytes kRequest = Request(kControllerAddress, 0x6B);
const Bytes kReply = Reply(kControllerAddress, 0x00, {1, 2, 3, 4});

TEST_F(ExchangeTraceTest, SerialExchangeTracesTheFrameThenEachChunkAsItArrives)
{
    const int handle = OpenSerial(3);
    // The reply is split after four bytes and the rest comes with a delay of 40, so it takes
    // separate reads to collect. The trace shows the pieces as they came in, not the assembled
    // frame.
    fake::ComPort(3).Answer({fake::Data({kReply.begin(), kReply.begin() + 4}),
                             fake::Data({kReply.begin() + 4, kReply.end()}, 40)});
    // The function is set after the open, which keeps the probe and its reply out of the expected
    // events.
    SetTraceFunction(Collect, &seen);
    ASSERT_EQ(WorkParameters(handle), RESULT_OK);
    const std::vector<TraceEvent> expected = {
        {handle, TALVEX_TRACE_SENT, Text(kRequest)},
        {handle, TALVEX_TRACE_RECEIVED, Text({kReply.begin(), kReply.begin() + 4})},
        {handle, TALVEX_TRACE_RECEIVED, Text({kReply.begin() + 4, kReply.end()})},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ExchangeTraceTest, NetworkExchangeTracesTheFrameAndTheReply)
{
    // The serial link takes handle 1, so the network link gets 2 and the events show that the
    // right handle is passed on.
    OpenSerial(1);
    const int handle = OpenNet();
    fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data(kReply)});
    SetTraceFunction(Collect, &seen);
    ASSERT_EQ(WorkParameters(handle), RESULT_OK);
    const std::vector<TraceEvent> expected = {
        {2, TALVEX_TRACE_SENT, Text(kRequest)},
        {2, TALVEX_TRACE_RECEIVED, Text(kReply)},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ExchangeTraceTest, FailedCallEndsWithOneNoteThatIsTheDetail)
{
    const int handle = OpenSerial();
    SetTraceFunction(Collect, &seen);
    // No answer is queued, so the exchange fails after its frame has gone out.
    ASSERT_EQ(WorkParameters(handle), ERR_COMM);
    const std::string detail = Detail();
    const std::vector<TraceEvent> expected = {
        {handle, TALVEX_TRACE_SENT, Text(kRequest)},
        {handle, TALVEX_TRACE_NOTE, detail},
    };
    EXPECT_EQ(seen, expected) << "a serial read that brings no byte traces nothing";
}

TEST_F(ExchangeTraceTest, OpenTracesItsProbeAndFailureOnTheSlotBeingOpened)
{
    OpenSerial(1);
    SetTraceFunction(Collect, &seen);
    // The length byte announces eight bytes but only two arrive. They are still traced as received
    // before the note reports the failure.
    fake::NetPeer(kPeerAddress, kPeerPort).Answer({fake::Data({0x08, 0x01})});
    unsigned char address = 0x00;
    int handle = -1;
    ASSERT_EQ(OpenNetPort(kPeerPort, kPeerAddress, &address, &handle), ERR_COMM);
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0], (TraceEvent{2, TALVEX_TRACE_SENT, Text(Request(0x00, 0x47))}));
    EXPECT_EQ(seen[1], (TraceEvent{2, TALVEX_TRACE_RECEIVED, std::string("\x08\x01", 2)}));
    // The events carry slot 2 although the caller gets no usable handle, because the probe already
    // runs under the number the link would have had.
    EXPECT_EQ(seen[2].portHandle, 2);
    EXPECT_EQ(seen[2].event, TALVEX_TRACE_NOTE);

    seen.clear();
    // No peer exists on the next port, so the open fails at the connection and the note is its
    // only event. It carries slot 2 again, which shows that the earlier failure gave the slot
    // back.
    ASSERT_EQ(OpenNetPort(kPeerPort + 1, kPeerAddress, &address, &handle), ERR_COMM);
    EXPECT_EQ(seen, (std::vector<TraceEvent>{{2, TALVEX_TRACE_NOTE,
                                              "cannot connect to 127.0.0.1:4002: " + OsText(111)}}))
        << "no probe once the connection is refused";
}

TEST_F(ExchangeTraceTest, NothingAtAllWhenOff)
{
    SetTraceFunction(Collect, &seen);
    SetTraceFunction(nullptr, &seen);
    const int handle = OpenSerial();
    // One answer serves two calls: the first succeeds and the second finds none. With the failed
    // open of port 9, this covers a success and two kinds of failure, all of which must stay
    // silent.
    fake::ComPort(1).Answer({fake::Data(kReply)});
    EXPECT_EQ(WorkParameters(handle), RESULT_OK);
    EXPECT_EQ(WorkParameters(handle), ERR_COMM);
    unsigned char address = 0x00;
    int failed = -1;
    EXPECT_EQ(OpenComPort(9, &address, &failed), ERR_COMM);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace talvex::test
