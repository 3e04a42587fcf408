// Every row of the export table over a pseudo-terminal and over TCP: the
// exact request on the wire, the result, and every out-parameter after it.
#include <gtest/gtest.h>

#include <tuple>

#include "controller.h"
#include "export_cases.h"

namespace talvex::test {
namespace {

class ExportCaseTest : public ::testing::TestWithParam<std::tuple<Medium, ExportCase>> {};

TEST_P(ExportCaseTest, SendsItsRequestAndReadsTheReply)
{
    const auto& [medium, row] = GetParam();
    Controller controller(medium);
    const int handle = controller.OpenAnswered();
    ASSERT_NE(handle, -1);

    Script script;
    script.Expect(row.request);
    if (!row.reply.empty()) {
        script.Send(row.reply);
    }
    controller.Peer().Run(script);
    OutParams outs;
    EXPECT_EQ(row.call(outs, handle), row.result);
    EXPECT_EQ(outs.Shown(), row.outs);
    EXPECT_EQ(controller.Peer().Finish(), "");
}

INSTANTIATE_TEST_SUITE_P(Exports,
                         ExportCaseTest,
                         ::testing::Combine(::testing::ValuesIn(kMedia),
                                            ::testing::ValuesIn(ExportCases())),
                         [](const ::testing::TestParamInfo<ExportCaseTest::ParamType>& info) {
                             return MediumName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace talvex::test
