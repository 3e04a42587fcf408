// Every command export: its call frame (bad handles and empty slots answer
// 55, a NULL pointer 255, both sending nothing and writing nothing) and the
// request it sends.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "export_cases.h"
#include "fake_test.h"

namespace talvex::test {
namespace {

// How many pointers the row's call takes; a bad handle keeps it from sending.
int PointersOf(const ExportCall& row)
{
    // Handle 0 is refused, so the call only serves to let OutParams count the pointers it is asked
    // for.
    OutParams counted;
    row.call(counted, 0);
    return counted.Pointers();
}

class CommandExportTest : public FakeTest, public ::testing::WithParamInterface<ExportCall> {};

TEST_P(CommandExportTest, BadHandleOrEmptySlotAnswers55AndTouchesNothing)
{
    // Closing gives a number that was valid a moment ago and whose slot is now empty. The log is
    // cleared afterwards so that the final check sees only the refused calls.
    const int closed = OpenSerial();
    ASSERT_EQ(CloseSpecComPort(closed), RESULT_OK);
    fake::ClearLog();
    for (const int handle : {0, -1, INT_MIN, 256, 255, closed}) {
        SCOPED_TRACE(::testing::Message() << "handle " << handle);
        OutParams outs;
        EXPECT_EQ(GetParam().call(outs, handle), ERR_INVALID_HANDLE);
        EXPECT_EQ(outs.Changed(), std::vector<std::string>{});
    }
    EXPECT_TRUE(fake::Log().empty()) << "no platform call at all";
}

TEST_P(CommandExportTest, NullPointerAnswers255AndTouchesNothing)
{
    const int handle = OpenSerial();
    const int pointers = PointersOf(GetParam());
    // Without a pointer the loop would run zero times and the test would pass unchecked.
    ASSERT_GT(pointers, 0);
    for (int nullAt = 0; nullAt < pointers; ++nullAt) {
        SCOPED_TRACE(::testing::Message() << "pointer " << nullAt << " NULL");
        // Only pointer `nullAt` is NULL; the handle and the other pointers are good, so each
        // position is shown to be checked by itself.
        OutParams outs(nullAt);
        EXPECT_EQ(GetParam().call(outs, handle), ERR_INVALID_ARGUMENT);
        EXPECT_EQ(outs.Changed(), std::vector<std::string>{});
    }
    EXPECT_TRUE(fake::Log().empty()) << "no platform call at all";
}

// With both arguments wrong the result must be ERR_INVALID_HANDLE, which fixes the order of the
// two checks inside each export.
TEST_P(CommandExportTest, BadHandleIsReportedBeforeANullPointer)
{
    const int closed = OpenSerial();
    ASSERT_EQ(CloseSpecComPort(closed), RESULT_OK);
    fake::ClearLog();
    // PointersOf makes a call of its own on each pass, but with handle 0, so it adds nothing to
    // the log.
    for (int nullAt = 0; nullAt < PointersOf(GetParam()); ++nullAt) {
        for (const int handle : {0, -1, INT_MIN, 256, 255, closed}) {
            SCOPED_TRACE(::testing::Message()
                         << "pointer " << nullAt << " NULL, handle " << handle);
            OutParams outs(nullAt);
            EXPECT_EQ(GetParam().call(outs, handle), ERR_INVALID_HANDLE);
            EXPECT_EQ(outs.Changed(), std::vector<std::string>{});
        }
    }
    EXPECT_TRUE(fake::Log().empty()) << "no platform call at all";
}

TEST_P(CommandExportTest, SendsItsRequest)
{
    const int handle = OpenSerial();
    OutParams outs;
    // The result is ignored because no reply is queued here; only what was sent counts.
    GetParam().call(outs, handle);
    const auto frames = fake::Frames();
    // An empty request marks an export that must send nothing.
    if (GetParam().request.empty()) {
        EXPECT_TRUE(frames.empty());
    } else {
        // Comparing whole lists also demands that exactly one frame was sent.
        EXPECT_EQ(frames, std::vector<Bytes>{GetParam().request});
    }
}

// An in-buffer of no bytes is never read, yet NULL there is refused as
// anywhere else.
class EmptyInBufferTest : public FakeTest {};

TEST_F(EmptyInBufferTest, GivenAsNullAnswers255)
{
    const int handle = OpenSerial();
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    unsigned char pair[] = {0x12, 0x34};
    unsigned short docNum = 0x1234;
    // The 0 before each nullptr is the buffer's length; the other pointers and the handle are
    // good, so the empty buffer alone causes the refusal.
    EXPECT_EQ(SetReadParameter(&address, 1, 2, 3, 4, 5, pair, 0, nullptr, &flags, handle),
              ERR_INVALID_ARGUMENT);
    EXPECT_EQ(SetDocAndNum(&address, &docNum, 0, nullptr, &flags, handle), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(address, 0x00);
    EXPECT_EQ(flags, kUnwritten);
    EXPECT_TRUE(fake::Log().empty()) << "no platform call at all";
}

INSTANTIATE_TEST_SUITE_P(Exports,
                         CommandExportTest,
                         ::testing::ValuesIn(ExportCalls()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvex::test
