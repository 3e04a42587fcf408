// GetResultText: a constant text for every value a call can return.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Talvex.h"

namespace talvex::test {
namespace {

struct NamedCode {
    int code;
    const char* name;
};

TEST(ResultText, EveryCodeOfTheHeaderBeginsWithItsName)
{
    // Each prefix includes the colon and space, so a text that only starts with a longer name
    // sharing the same beginning does not match.
    const NamedCode named[] = {
        {RESULT_OK, "RESULT_OK: "},     {ERR_COMM, "ERR_COMM: "},
        {ERR_CRC, "ERR_CRC: "},         {ERR_INVALID_HANDLE, "ERR_INVALID_HANDLE: "},
        {ERR_NO_DATA, "ERR_NO_DATA: "}, {ERR_INVALID_ARGUMENT, "ERR_INVALID_ARGUMENT: "}};
    for (const NamedCode& row : named) {
        const std::string text = GetResultText(row.code);
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means the text begins with the name, and a name found further in gives npos and fails.
        EXPECT_EQ(text.rfind(row.name, 0), 0U) << text;
        EXPECT_GT(text.size(), std::strlen(row.name) + 10) << "a meaning follows: " << text;
    }
}

TEST(ResultText, ControllerStatusesNameTheirNumberBesideTheName)
{
    EXPECT_STREQ(GetResultText(1), "CONTROLLER_STATUS: the controller answered with status 1");
    EXPECT_STREQ(GetResultText(3), "CONTROLLER_STATUS: the controller answered with status 3");
    EXPECT_STREQ(GetResultText(15), "CONTROLLER_STATUS: the controller answered with status 15");
}

TEST(ResultText, OtherValuesAreUnknown)
{
    // The edges of the byte range are covered from both sides. 304 is 256 + 48, so it must not be
    // cut down to its low byte 48, and -1 must not turn into 255. The last row is the lowest int,
    // written as a subtraction because 2147483648 does not fit an int literal.
    const struct {
        int code;
        const char* text;
    } rows[] = {{16, "unknown result 16"},
                {47, "unknown result 47"},
                {50, "unknown result 50"},
                {100, "unknown result 100"},
                {254, "unknown result 254"},
                {256, "unknown result outside 0 to 255"},
                {-1, "unknown result outside 0 to 255"},
                {304, "unknown result outside 0 to 255"},
                {-2147483647 - 1, "unknown result outside 0 to 255"}};
    for (const auto& row : rows) {
        EXPECT_STREQ(GetResultText(row.code), row.text) << row.code;
    }
}

TEST(ResultText, TheTextIsTheSameStorageEveryTimeAndLeavesTheDetailAlone)
{
    // A failing call comes first so that there is a detail to preserve; comparing two empty
    // details would prove nothing.
    ASSERT_EQ(CloseNetPort(0), ERR_INVALID_HANDLE);
    char before[256];
    GetLastErrorDetail(before, sizeof before);
    ASSERT_STRNE(before, "");
    // On two char pointers this compares addresses, not characters, which is what shows that the
    // storage is the same.
    EXPECT_EQ(GetResultText(ERR_COMM), GetResultText(ERR_COMM));
    char after[256];
    GetLastErrorDetail(after, sizeof after);
    EXPECT_STREQ(after, before);
}

}  // namespace
}  // namespace talvex::test
