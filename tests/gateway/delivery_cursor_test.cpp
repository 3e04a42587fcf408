// One output's progress through one portal's events: live alarms that went
// ahead are acknowledged on their own, and the delivered mark never passes
// an event that was not acknowledged.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "forward/delivery_cursor.h"

namespace talvex::gateway {
namespace {

// One call on the cursor and the mark expected right after it. The builders below name the call,
// so a row in the table reads as a script; a rewind takes no sequence number and leaves seq at 0.
struct Step {
    enum class Op { kHand, kAhead, kPassOver, kAck, kRewind } op;
    std::int64_t seq = 0;
    std::int64_t mark = 0;  // the delivered mark after the step
};

Step Hand(std::int64_t seq, std::int64_t mark)
{
    return {Step::Op::kHand, seq, mark};
}
Step Ahead(std::int64_t seq, std::int64_t mark)
{
    return {Step::Op::kAhead, seq, mark};
}
Step PassOver(std::int64_t seq, std::int64_t mark)
{
    return {Step::Op::kPassOver, seq, mark};
}
Step Ack(std::int64_t seq, std::int64_t mark)
{
    return {Step::Op::kAck, seq, mark};
}
Step Rewind(std::int64_t mark)
{
    return {Step::Op::kRewind, 0, mark};
}

// The name becomes the test's name in INSTANTIATE_TEST_SUITE_P, so it must be unique and hold only
// letters, digits and underscores.
struct MarkCase {
    const char* name;
    std::vector<Step> steps;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of MarkCase.
void PrintTo(const MarkCase& row, std::ostream* out)
{
    *out << row.name;
}

// An acknowledgement of an event handed in order covers the ones before it, except alarms that
// went ahead. In the third row Ack(5) covers 1, 2, 3 and 5, but 4 is still open, so the mark stops
// at 3; Ack(4) then closes the gap and the mark jumps to 5. In the row that rewinds to 1, Ack(3)
// comes before 3 is handed again and changes nothing, while 5 stays acknowledged, so Ack(4) moves
// the mark to 5.
const MarkCase kMarkCases[] = {
    {"in_order_acknowledgements_move_the_mark",
     {Hand(1, 0), Hand(2, 0), Hand(3, 0), Ack(2, 2), Ack(3, 3)}},
    {"an_alarm_acknowledged_early_leaves_the_backlog_before_it_unmarked",
     {Hand(1, 0), Hand(2, 0), Ahead(4, 0), Ack(4, 0), Ack(1, 1), Hand(3, 1), PassOver(4, 1),
      Ack(3, 4)}},
    {"the_backlog_acknowledged_past_an_unacknowledged_alarm_stops_below_it",
     {Hand(1, 0), Hand(2, 0), Ahead(4, 0), Hand(3, 0), PassOver(4, 0), Hand(5, 0), Ack(5, 3),
      Ack(4, 5)}},
    {"an_alarm_right_after_the_acknowledged_end_is_marked_with_it",
     {Hand(1, 0), Hand(2, 0), Ahead(3, 0), Ack(3, 0), Ack(2, 3)}},
    {"two_alarms_ahead_acknowledged_out_of_order",
     {Hand(1, 0), Ahead(3, 0), Ahead(5, 0), Ack(5, 0), Ack(1, 1), Hand(2, 1), PassOver(3, 1),
      Hand(4, 1), PassOver(5, 1), Ack(4, 2), Ack(3, 5)}},
    {"repeated_stale_and_unknown_acknowledgements_change_nothing",
     {Hand(1, 0), Hand(2, 0), Ack(2, 2), Ack(2, 2), Ack(1, 2), Ack(9, 2), Ahead(4, 2), Ack(4, 2),
      Ack(4, 2)}},
    {"a_rewind_starts_again_after_the_mark_and_keeps_an_alarm_acknowledged_ahead",
     {Hand(1, 0), Hand(2, 0), Hand(3, 0), Ahead(5, 0), Ack(5, 0), Ack(1, 1), Rewind(1), Ack(3, 1),
      Hand(2, 1), Hand(3, 1), Hand(4, 1), PassOver(5, 1), Ack(4, 5)}},
    {"a_rewind_forgets_an_alarm_not_acknowledged",
     {Hand(1, 0), Ahead(3, 0), Rewind(0), Ack(3, 0), Hand(1, 0), Hand(2, 0), Hand(3, 0),
      Ack(3, 3)}},
};

class DeliveryMarkTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(DeliveryMarkTest, MarksOnlyWhatWasAllAcknowledged)
{
    DeliveryCursor cursor;
    // Makes 1 the first undelivered event, so the mark starts at 0, as the rows assume.
    cursor.Reached(1);
    int number = 0;
    for (const Step& step : GetParam().steps) {
        ++number;
        switch (step.op) {
            case Step::Op::kHand:
                cursor.Handed(step.seq, 0);
                break;
            case Step::Op::kAhead:
                cursor.HandedAhead(step.seq, 0);
                break;
            case Step::Op::kPassOver:
                // Only an event that was handed ahead may be passed over. The check is fatal
                // because the later steps of the row would mean nothing without it.
                ASSERT_TRUE(cursor.WentAhead(step.seq)) << "step " << number;
                cursor.PassOver(step.seq);
                break;
            case Step::Op::kAck: {
                const std::int64_t before = cursor.Mark();
                const DeliveryCursor::Acknowledgement acknowledged = cursor.Acknowledge(step.seq);
                // The result carries a mark exactly when this call moved it; a repeated, stale or
                // unknown acknowledgement must return none.
                EXPECT_EQ(acknowledged.mark.has_value(), cursor.Mark() > before)
                    << "step " << number;
                break;
            }
            case Step::Op::kRewind:
                cursor.Rewind();
                // Nothing after the mark counts as sent any more, so handing over starts again at
                // the mark plus one.
                EXPECT_EQ(cursor.Sent(), cursor.Mark()) << "step " << number;
                break;
        }
        EXPECT_EQ(cursor.Mark(), step.mark) << "after step " << number;
    }
}

INSTANTIATE_TEST_SUITE_P(Marks,
                         DeliveryMarkTest,
                         ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeliveryCursor, EventsBeforeTheFirstUndeliveredWereDeliveredInAnEarlierRun)
{
    DeliveryCursor cursor;
    cursor.Reached(41);
    EXPECT_EQ(cursor.Sent(), 40);
    EXPECT_EQ(cursor.Mark(), 40);
    EXPECT_EQ(cursor.InFlight(), 0);
    cursor.Handed(41, 0);
    // Reaching 42 does not settle 41: it was handed over and not acknowledged, so it stays in
    // flight.
    cursor.Reached(42);
    EXPECT_EQ(cursor.InFlight(), 1);
}

TEST(DeliveryCursor, AnAcknowledgementGivesTheReceiveTimesItCovered)
{
    DeliveryCursor cursor;
    cursor.Reached(1);
    cursor.Handed(1, 100);
    cursor.Handed(2, 200);
    cursor.HandedAhead(4, 400);
    cursor.Handed(3, 300);
    // Event 4 went ahead, so its acknowledgement gives only its own time. The one for 3 covers 1
    // to 3 and leaves out 400, and a repeat gives nothing, so no receive time is reported twice.
    EXPECT_EQ(cursor.Acknowledge(4).receivedAt, std::vector<UnixMillis>{400});
    EXPECT_EQ(cursor.Acknowledge(3).receivedAt, (std::vector<UnixMillis>{100, 200, 300}));
    EXPECT_TRUE(cursor.Acknowledge(3).receivedAt.empty());
}

// Historical(true) is more than a question: it starts the backlog, and later calls with false
// answer true as well. The state ends only when ReachedEnd() comes with nothing in flight, which
// is why the first ReachedEnd() here changes nothing.
TEST(DeliveryCursor, OnceABacklogStartsEverythingIsHistoricalUntilItCaughtUp)
{
    DeliveryCursor cursor;
    cursor.Reached(1);
    EXPECT_FALSE(cursor.Historical(false));
    EXPECT_TRUE(cursor.Historical(true));
    cursor.Handed(1, 0);
    EXPECT_TRUE(cursor.Historical(false));
    cursor.Handed(2, 0);
    cursor.ReachedEnd();  // still in flight
    EXPECT_TRUE(cursor.Historical(false));
    cursor.Acknowledge(2);
    cursor.ReachedEnd();
    EXPECT_FALSE(cursor.Historical(false));
}

TEST(DeliveryCursor, AnAlarmGoesAheadOnlyOfABacklog)
{
    DeliveryCursor fresh;
    EXPECT_FALSE(fresh.TakesAhead(5, 8)) << "nothing read from the store yet";

    DeliveryCursor live;
    live.Reached(1);
    live.Handed(1, 0);
    EXPECT_FALSE(live.TakesAhead(2, 8)) << "next in order, no backlog";
    // 1 was handed over and 2 was not, so 3 would leave a gap behind it.
    EXPECT_TRUE(live.TakesAhead(3, 8)) << "an event before it not handed over";

    DeliveryCursor replaying;
    replaying.Reached(1);
    // Called for its effect, which is to put the cursor in a backlog; the answer is not needed.
    replaying.Historical(true);
    replaying.Handed(1, 0);
    EXPECT_TRUE(replaying.TakesAhead(2, 8)) << "the output holds a backlog";
    EXPECT_FALSE(replaying.TakesAhead(1, 8)) << "already handed over";
    replaying.HandedAhead(2, 0);
    // The second argument limits how many may be ahead at once. Event 2 already is, so a limit of
    // 1 leaves no room for 3.
    EXPECT_FALSE(replaying.TakesAhead(3, 1)) << "as many ahead as the limit";

    live.HandedAhead(3, 0);
    EXPECT_TRUE(live.Historical(false)) << "what it passed is a backlog now";
}

TEST(DeliveryCursor, AnEventJustCommittedSkipsTheStoreOnlyWhenItIsAllThatIsNew)
{
    DeliveryCursor cursor;
    cursor.Committed(1);
    EXPECT_FALSE(cursor.OnlyNew(1)) << "the store was never read";
    cursor.Reached(1);
    cursor.Handed(1, 0);
    EXPECT_TRUE(cursor.MayHaveMore()) << "a read may have stopped at its limit";
    cursor.ReachedEnd();
    EXPECT_FALSE(cursor.MayHaveMore());
    cursor.Committed(2);
    EXPECT_TRUE(cursor.MayHaveMore());
    // Everything up to 1 was handed over and the store was read to its end, so 2 is the only event
    // missing.
    EXPECT_TRUE(cursor.OnlyNew(2));
    cursor.Committed(3);
    EXPECT_FALSE(cursor.OnlyNew(2)) << "3 is new too: the store is read";
    cursor.Handed(2, 0);
    cursor.Handed(3, 0);
    // Handing over 2 and 3 catches up with the last commit, with no further ReachedEnd() needed.
    EXPECT_FALSE(cursor.MayHaveMore());
    cursor.Rewind();
    EXPECT_TRUE(cursor.MayHaveMore()) << "what was handed over is read again";
}

}  // namespace
}  // namespace talvex::gateway
