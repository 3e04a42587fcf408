// GetLastErrorDetail: the sentence a recorded failure makes, the caller's
// buffer contract, and one record per thread.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "Talvex.h"
#include "diagnostics/error_detail.h"
#include "diagnostics/os_error_text.h"

namespace talvex::test {
namespace {

using diagnostics::ClearErrorDetail;
using diagnostics::RecordFailure;

std::string OsText(int osError)
{
    char text[160];
    diagnostics::DescribeOsError(osError, text, sizeof text);
    return text;
}

std::string Detail()
{
    char text[256];
    GetLastErrorDetail(text, sizeof text);
    return text;
}

class ErrorDetailTest : public ::testing::Test {
protected:
    void SetUp() override { ClearErrorDetail(); }
    void TearDown() override { ClearErrorDetail(); }
};

struct SentenceCase {
    const char* name;
    int limitMs;
    int osError;
    std::string expected;
    friend void PrintTo(const SentenceCase& row, std::ostream* out) { *out << row.name; }
};

class SentenceTest : public ErrorDetailTest, public ::testing::WithParamInterface<SentenceCase> {};

TEST_P(SentenceTest, FailureReadsAsOneSentence)
{
    const SentenceCase& row = GetParam();
    RecordFailure("reading the reply", row.limitMs, row.osError);
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), row.osError);
    EXPECT_EQ(Detail(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    SentenceTest,
    ::testing::Values(
        SentenceCase{"step_alone", 0, 0, "Reading the reply failed."},
        SentenceCase{"time_limit", 1000, 0, "Reading the reply timed out after 1000 ms."},
        SentenceCase{"os_error", 0, EINVAL, "Reading the reply failed: " + OsText(EINVAL) + "."},
        SentenceCase{"os_error_after_time_limit", 250, EINVAL,
                     "Reading the reply failed after 250 ms: " + OsText(EINVAL) + "."}),
    [](const auto& info) { return info.param.name; });

TEST_F(ErrorDetailTest, NoFailureGivesZeroAndAnEmptyText)
{
    char text[8] = "xxxxxxx";
    EXPECT_EQ(GetLastErrorDetail(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    RecordFailure("opening the port", 0, EINVAL);
    ClearErrorDetail();
    EXPECT_EQ(GetLastErrorDetail(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(ErrorDetailTest, NullTextOrNoRoomWritesNothingButStillAnswers)
{
    RecordFailure("opening the port", 0, EINVAL);
    EXPECT_EQ(GetLastErrorDetail(nullptr, 64), EINVAL);
    for (const int size : {0, -1, -1000}) {
        char text[8] = "xxxxxxx";
        EXPECT_EQ(GetLastErrorDetail(text, size), EINVAL) << size;
        EXPECT_STREQ(text, "xxxxxxx") << size;
    }
}

TEST_F(ErrorDetailTest, LongSentenceIsCutToTheBuffer)
{
    RecordFailure("sending the frame", 0, 0);
    const std::string whole = "Sending the frame failed.";
    char text[32];
    std::memset(text, 'x', sizeof text);
    GetLastErrorDetail(text, 5);
    EXPECT_STREQ(text, "Send");
    EXPECT_EQ(text[5], 'x');
    GetLastErrorDetail(text, 1);
    EXPECT_STREQ(text, "");
    GetLastErrorDetail(text, static_cast<int>(whole.size()));
    EXPECT_EQ(text, whole.substr(0, whole.size() - 1));
    GetLastErrorDetail(text, static_cast<int>(whole.size() + 1));
    EXPECT_EQ(text, whole);
}

TEST_F(ErrorDetailTest, LaterFailureReplacesTheEarlierOne)
{
    RecordFailure("opening the port", 0, EINVAL);
    RecordFailure("reading the reply", 500, 0);
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), 0);
    EXPECT_EQ(Detail(), "Reading the reply timed out after 500 ms.");
}

TEST_F(ErrorDetailTest, EachThreadKeepsItsOwnRecord)
{
    RecordFailure("opening the port", 0, EINVAL);
    int otherBefore = -1;
    std::string otherTextBefore = "unset";
    int otherAfter = -1;
    std::thread other([&] {
        otherBefore = GetLastErrorDetail(nullptr, 0);
        otherTextBefore = Detail();
        RecordFailure("reading the reply", 0, ERANGE);
        otherAfter = GetLastErrorDetail(nullptr, 0);
    });
    other.join();
    EXPECT_EQ(otherBefore, 0);
    EXPECT_EQ(otherTextBefore, "");
    EXPECT_EQ(otherAfter, ERANGE);
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), EINVAL);
    EXPECT_EQ(Detail(), "Opening the port failed: " + OsText(EINVAL) + ".");
}

TEST(OsErrorTextTest, SystemWordsWithoutFinalPeriodOrLineEnd)
{
    for (const int osError : {EINVAL, ERANGE, 5, 2}) {
        const std::string text = OsText(osError);
        ASSERT_FALSE(text.empty()) << osError;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
#if !defined(_WIN32)
    EXPECT_EQ(OsText(ECONNREFUSED), "Connection refused");
    EXPECT_EQ(OsText(-12345), "system error -12345");
#endif
}

TEST(OsErrorTextTest, SmallBufferStaysTerminated)
{
    char text[4] = "xxx";
    diagnostics::DescribeOsError(EINVAL, text, sizeof text);
    EXPECT_EQ(std::strlen(text), 3U);
}

}  // namespace
}  // namespace talvex::test
