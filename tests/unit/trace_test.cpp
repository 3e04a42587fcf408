// SetTraceFunction: a set function sees every trace point with its context,
// and NULL turns tracing off again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Talvex.h"
#include "diagnostics/trace.h"

namespace talvex::test {
namespace {

struct TraceEvent {
    int portHandle;
    int event;
    std::string bytes;
    bool operator==(const TraceEvent&) const = default;
};

void Collect(void* context, int portHandle, int event, const unsigned char* bytes, int length)
{
    static_cast<std::vector<TraceEvent>*>(context)->push_back(
        {portHandle, event, std::string(reinterpret_cast<const char*>(bytes), length)});
}

class TraceTest : public ::testing::Test {
protected:
    void TearDown() override { SetTraceFunction(nullptr, nullptr); }
    std::vector<TraceEvent> seen;
};

TEST_F(TraceTest, SetFunctionSeesEveryEventWithItsContext)
{
    EXPECT_EQ(SetTraceFunction(Collect, &seen), 0);
    const std::uint8_t frame[] = {0x05, 0x00, 0x47, 0x00};
    diagnostics::Trace(3, TALVEX_TRACE_SENT, frame, sizeof frame);
    diagnostics::Trace(3, TALVEX_TRACE_RECEIVED, frame, 2);
    diagnostics::TraceNote(200, "link closed");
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
    diagnostics::TraceNote(1, "to the second");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(second.size(), 1U);
}

}  // namespace
}  // namespace talvex::test
