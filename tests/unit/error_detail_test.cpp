// GetLastErrorDetail: the record of a failure, the caller's buffer contract,
// and one record per thread.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "Talvex.h"
#include "detail_text.h"
#include "diagnostics/error_detail.h"
#include "platform/platform.h"

namespace talvex::test {
namespace {

using diagnostics::ClearErrorDetail;
using diagnostics::RecordFailure;

// The record belongs to the thread and would outlive a test, so it is cleared before and after
// each.
class ErrorDetailTest : public ::testing::Test {
protected:
    void SetUp() override { ClearErrorDetail(); }
    void TearDown() override { ClearErrorDetail(); }
};

TEST_F(ErrorDetailTest, RecordGivesTheSentenceAndTheSystemErrorNumber)
{
    RecordFailure(2, EINVAL, "cannot open %s: %s", "COM3", OsText(EINVAL).c_str());
    // A null text with size 0 asks for the number alone.
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), EINVAL);
    EXPECT_EQ(Detail(), "cannot open COM3: " + OsText(EINVAL));
}

TEST_F(ErrorDetailTest, NoFailureGivesZeroAndAnEmptyText)
{
    // Filled beforehand, so an empty text afterwards proves the terminator was written.
    char text[8] = "xxxxxxx";
    EXPECT_EQ(GetLastErrorDetail(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    RecordFailure(1, EINVAL, "opening the port");
    ClearErrorDetail();
    EXPECT_EQ(GetLastErrorDetail(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(ErrorDetailTest, NullTextOrNoRoomWritesNothingButStillAnswers)
{
    RecordFailure(1, EINVAL, "opening the port");
    EXPECT_EQ(GetLastErrorDetail(nullptr, 64), EINVAL);
    // A size of zero or less leaves no room even for a terminator, so the x's stay; the number is
    // still returned.
    for (const int size : {0, -1, -1000}) {
        char text[8] = "xxxxxxx";
        EXPECT_EQ(GetLastErrorDetail(text, size), EINVAL) << size;
        EXPECT_STREQ(text, "xxxxxxx") << size;
    }
}

TEST_F(ErrorDetailTest, LongSentenceIsCutToTheBuffer)
{
    RecordFailure(1, 0, "sending the frame failed");
    const std::string whole = "sending the frame failed";
    char text[32];
    std::memset(text, 'x', sizeof text);
    // Size 5 holds four characters and the terminator at index 4, so text[5] keeps its x.
    GetLastErrorDetail(text, 5);
    EXPECT_STREQ(text, "send");
    EXPECT_EQ(text[5], 'x');
    GetLastErrorDetail(text, 1);
    EXPECT_STREQ(text, "");
    // The sentence has 24 characters: size 24 drops the last one for the terminator, size 25 holds
    // it all.
    GetLastErrorDetail(text, static_cast<int>(whole.size()));
    EXPECT_EQ(text, whole.substr(0, whole.size() - 1));
    GetLastErrorDetail(text, static_cast<int>(whole.size() + 1));
    EXPECT_EQ(text, whole);
}

TEST_F(ErrorDetailTest, FirstFailureOfACallStandsUntilCleared)
{
    RecordFailure(1, EINVAL, "opening the port");
    // Ignored, because a record already stands; only after the clear below does this same failure
    // get recorded, with its number 0.
    RecordFailure(1, 0, "reading the reply");
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), EINVAL);
    EXPECT_EQ(Detail(), "opening the port");
    ClearErrorDetail();
    RecordFailure(1, 0, "reading the reply");
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), 0);
    EXPECT_EQ(Detail(), "reading the reply");
}

TEST_F(ErrorDetailTest, EachThreadKeepsItsOwnRecord)
{
    RecordFailure(1, EINVAL, "opening the port");
    int otherBefore = -1;
    std::string otherTextBefore = "unset";
    int otherAfter = -1;
    // The thread only collects values and they are compared after join, so no variable is read
    // while the thread may still write it.
    std::thread other([&] {
        otherBefore = GetLastErrorDetail(nullptr, 0);
        otherTextBefore = Detail();
        RecordFailure(1, ERANGE, "reading the reply");
        otherAfter = GetLastErrorDetail(nullptr, 0);
    });
    other.join();
    EXPECT_EQ(otherBefore, 0);
    EXPECT_EQ(otherTextBefore, "");
    EXPECT_EQ(otherAfter, ERANGE);
    // The other thread's ERANGE must not have replaced this thread's record.
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), EINVAL);
    EXPECT_EQ(Detail(), "opening the port");
}

TEST(OsErrorTextTest, SystemWordsWithoutFinalPeriodOrLineEnd)
{
    // 2 and 5 are system error numbers on Windows as well as under POSIX.
    for (const int osError : {EINVAL, ERANGE, 5, 2}) {
        const std::string text = OsText(osError);
        ASSERT_FALSE(text.empty()) << osError;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
#if !defined(_WIN32)
    EXPECT_EQ(OsText(ECONNREFUSED), "Connection refused");
    // A number the system has no words for still yields a text that carries it.
    EXPECT_EQ(OsText(-12345), "system error -12345");
#endif
}

TEST(OsErrorTextTest, SmallBufferStaysTerminated)
{
    char text[4] = "xxx";
    platform::DescribeOsError(EINVAL, text, sizeof text);
    // Three characters and the terminator fill the four bytes.
    EXPECT_EQ(std::strlen(text), 3U);
}

}  // namespace
}  // namespace talvex::test
