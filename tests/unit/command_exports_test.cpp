// Every command export: its call frame (bad handles and empty slots answer
// 55, send nothing and write nothing) and the request it sends.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "export_cases.h"
#include "fake_test.h"

namespace talvex::test {
namespace {

class CommandExportTest : public FakeTest, public ::testing::WithParamInterface<ExportCall> {};

TEST_P(CommandExportTest, BadHandleOrEmptySlotAnswers55AndTouchesNothing)
{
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

TEST_P(CommandExportTest, SendsItsRequest)
{
    const int handle = OpenSerial();
    OutParams outs;
    GetParam().call(outs, handle);
    const auto frames = fake::Frames();
    if (GetParam().request.empty()) {
        EXPECT_TRUE(frames.empty());
    } else {
        EXPECT_EQ(frames, std::vector<Bytes>{GetParam().request});
    }
}

INSTANTIATE_TEST_SUITE_P(Exports,
                         CommandExportTest,
                         ::testing::ValuesIn(ExportCalls()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvex::test
