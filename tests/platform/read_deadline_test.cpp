// The time-out arithmetic, from tables. The link's values: interval 10 ms,
// read 5 ms per byte + 10 ms, write 20 ms per byte + 20 ms.
#include "platform/read_deadline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace talvex::platform {
namespace {

// The fields are the interval, then multiplier and constant for reads, then the same pair for
// writes. A read of 60 bytes thus has 5 * 60 + 10 = 310 ms in total.
constexpr SerialTimeouts kLink{10, 5, 10, 20, 20};
// A zero interval switches off the limit on silence between bytes, not a limit of 0 ms.
constexpr SerialTimeouts kNoInterval{0, 5, 10, 20, 20};
// Multiplier and constant both zero mean no total limit; the interval still applies once a byte
// has come.
constexpr SerialTimeouts kNoTotal{10, 0, 0, 0, 0};
constexpr SerialTimeouts kNone{0, 0, 0, 0, 0};
// Start times here make the tick counter wrap during the wait: kNearWrap + 309 is 53, yet the
// elapsed time must still come out as 309.
constexpr std::uint32_t kNearWrap = 0xFFFFFF00;  // 256 ms below 2^32

constexpr DeadlineStep Wait(std::uint32_t ms)
{
    return {DeadlineState::kWait, ms};
}
constexpr DeadlineStep kDoneStep{DeadlineState::kDone, 0};
constexpr DeadlineStep kTimedOutStep{DeadlineState::kTimedOut, 0};

// The rows fix an order of precedence: a full count is done even after the total has passed, then
// the total times out, and only then does silence end the read as done. With the last byte at 300
// and the time at 310, interval and total pass together and the result is a time-out. A wait is
// the shorter of the two remainders: a last byte at 305 leaves 10 ms of interval but 5 ms of
// total, so 5.
struct ReadCase {
    const char* name;
    SerialTimeouts timeouts;
    // The last-byte time counts only once something has been received: with no byte at 309 the
    // step still waits 1 ms, though the interval is 10.
    ReadProgress progress;  // start, last byte, received, size
    std::uint32_t now;
    DeadlineStep expected;
};

// clang-format off
const ReadCase kReadCases[] = {
    {"no_byte_at_start_waits_310",            kLink, {0, 0, 0, 60},     0,    Wait(310)},
    {"no_byte_at_309_waits_1",                kLink, {0, 0, 0, 60},     309,  Wait(1)},
    {"no_byte_times_out_at_310",              kLink, {0, 0, 0, 60},     310,  kTimedOutStep},
    {"no_byte_long_after_times_out",          kLink, {0, 0, 0, 60},     5000, kTimedOutStep},
    {"one_byte_read_budget_is_15",            kLink, {0, 0, 0, 1},      0,    Wait(15)},
    {"first_byte_starts_the_interval",        kLink, {0, 5, 8, 60},     5,    Wait(10)},
    {"silence_of_9_ms_waits_1",               kLink, {0, 5, 8, 60},     14,   Wait(1)},
    {"done_10_ms_after_the_last_byte",        kLink, {0, 5, 8, 60},     15,   kDoneStep},
    {"interval_restarts_after_each_byte",     kLink, {0, 100, 30, 60},  105,  Wait(5)},
    {"interval_wait_cut_to_the_total",        kLink, {0, 305, 30, 60},  305,  Wait(5)},
    {"total_ends_a_read_that_has_bytes",      kLink, {0, 305, 30, 60},  310,  kTimedOutStep},
    {"total_wins_when_both_pass_at_once",     kLink, {0, 300, 30, 60},  310,  kTimedOutStep},
    {"n_reached_is_done_at_once",             kLink, {0, 0, 60, 60},    0,    kDoneStep},
    {"n_reached_after_the_total_is_done",     kLink, {0, 400, 60, 60},  400,  kDoneStep},
    {"zero_size_is_done_at_once",             kLink, {0, 0, 0, 0},      0,    kDoneStep},
    {"wrap_no_byte_waits_to_the_total",       kLink, {kNearWrap, 0, 0, 60}, kNearWrap + 309, Wait(1)},
    {"wrap_no_byte_times_out_at_310",         kLink, {kNearWrap, 0, 0, 60}, kNearWrap + 310, kTimedOutStep},
    {"wrap_just_below_2_32_waits",            kLink, {0xFFFFFFF0, 0, 0, 60}, 0x00000010, Wait(278)},
    {"wrap_between_byte_and_now_waits",       kLink, {kNearWrap, 0xFFFFFFFA, 3, 60}, 0x00000003, Wait(1)},
    {"wrap_between_byte_and_now_done",        kLink, {kNearWrap, 0xFFFFFFFA, 3, 60}, 0x00000004, kDoneStep},
    {"zero_interval_waits_for_the_total",     kNoInterval, {0, 5, 8, 60}, 200, Wait(110)},
    {"zero_totals_wait_without_limit",        kNoTotal, {0, 0, 0, 60},  100000, Wait(kNoLimit)},
    {"zero_totals_still_end_at_the_interval", kNoTotal, {0, 50, 1, 60}, 60,   kDoneStep},
    {"no_limits_wait_until_n",                kNone,    {0, 7, 59, 60}, 99999, Wait(kNoLimit)},
};
// clang-format on

class ReadStepTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadStepTest, GivesTheExpectedStep)
{
    const ReadCase& row = GetParam();
    const DeadlineStep step = NextReadStep(row.timeouts, row.progress, row.now);
    EXPECT_EQ(step.state, row.expected.state);
    // Finished and timed-out steps must carry a wait of 0.
    EXPECT_EQ(step.waitMs, row.expected.waitMs);
}

INSTANTIATE_TEST_SUITE_P(Table,
                         ReadStepTest,
                         ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes have no interval, only the total: five bytes get 20 * 5 + 20 = 120 ms, and bytes already
// written do not extend it. Across the wrap, a start at 0xFFFFFFFF and a time of 0x63 are 100 ms
// apart, which leaves 20.
struct WriteCase {
    const char* name;
    SerialTimeouts timeouts;
    WriteProgress progress;  // start, written, size
    std::uint32_t now;
    DeadlineStep expected;
};

// clang-format off
const WriteCase kWriteCases[] = {
    {"five_bytes_wait_120",           kLink, {0, 0, 5},          0,               Wait(120)},
    {"five_bytes_at_119_wait_1",      kLink, {0, 2, 5},          119,             Wait(1)},
    {"five_bytes_time_out_at_120",    kLink, {0, 2, 5},          120,             kTimedOutStep},
    {"all_written_is_done",           kLink, {0, 5, 5},          500,             kDoneStep},
    {"wrap_times_out_at_120",         kLink, {kNearWrap, 0, 5},  kNearWrap + 120, kTimedOutStep},
    {"wrap_waits_before_120",         kLink, {0xFFFFFFFF, 0, 5}, 0x00000063,      Wait(20)},
    {"zero_totals_wait_without_limit", kNone, {0, 0, 5},         100000,          Wait(kNoLimit)},
};
// clang-format on

class WriteStepTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteStepTest, GivesTheExpectedStep)
{
    const WriteCase& row = GetParam();
    const DeadlineStep step = NextWriteStep(row.timeouts, row.progress, row.now);
    EXPECT_EQ(step.state, row.expected.state);
    EXPECT_EQ(step.waitMs, row.expected.waitMs);
}

INSTANTIATE_TEST_SUITE_P(Table,
                         WriteStepTest,
                         ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Budget, ReadIsMultiplierTimesSizePlusConstant)
{
    EXPECT_EQ(ReadTotalBudget(kLink, 60), 310U);
    EXPECT_EQ(ReadTotalBudget(kLink, 1000), 5010U);
    // A size of 0 leaves the constant alone. The no-limit value comes only when multiplier and
    // constant are both zero, as in the next line.
    EXPECT_EQ(ReadTotalBudget(kLink, 0), 10U);
    EXPECT_EQ(ReadTotalBudget(kNone, 60), kNoLimit);
}

TEST(Budget, WriteIsMultiplierTimesSizePlusConstant)
{
    EXPECT_EQ(WriteTotalBudget(kLink, 5), 120U);
    // 20 * 255 + 20 = 5120.
    EXPECT_EQ(WriteTotalBudget(kLink, 255), 5120U);
    EXPECT_EQ(WriteTotalBudget(kNoTotal, 5), kNoLimit);
}

// The true sum, 1001 times 0xFFFFFFFF, does not fit 32 bits. Wrapping would give a budget far too
// short, and a cut to kNoLimit itself would turn a finite limit into an endless wait, so the
// largest budget is one below it.
TEST(Budget, TooLargeForThirtyTwoBitsIsCutBelowNoLimit)
{
    constexpr SerialTimeouts kHuge{0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(ReadTotalBudget(kHuge, 1000), kNoLimit - 1);
    EXPECT_EQ(WriteTotalBudget(kHuge, 1000), kNoLimit - 1);
}

}  // namespace
}  // namespace talvex::platform
