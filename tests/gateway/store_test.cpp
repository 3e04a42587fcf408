/*
 * Drives the SQLite event store directly, in memory and on file, through appending, delivery
 * marks, pruning, the size limit and reopening. Append writes the event's seq and its redelivery
 * suspicion back into the object passed in, so the tests read both from their own events. A seq
 * counts within one portal, while a position counts over the whole store. Events leave by a fixed
 * path: appended, marked delivered for an output, then pruned. The tests that reopen a store close
 * the first one by ending its scope, then open the same path again.
 */
#include <gtest/gtest.h>

#include "scratch_directory.h"
#include "store/sqlite_connection.h"
#include "store/sqlite_store.h"

namespace talvex::gateway {
namespace {

// Leaves seq unset, since Append gives it. The receive time is the present, which matters to the
// tests that prune by time.
Event Message(const std::string& portal, std::vector<std::uint8_t> raw)
{
    Event event;
    event.portal = portal;
    event.kind = EventKind::kTag;
    event.receivedAt = NowMillis();
    event.raw = std::move(raw);
    return event;
}

class StoreTest : public ::testing::TestWithParam<bool> {
protected:
    StoreOptions Options() const
    {
        StoreOptions options;
        // An in-memory database ends with its connection, so the tests that reopen a store don't
        // use this fixture but name a file themselves.
        options.path = GetParam() ? dir_.Path().string() + "/store.db" : ":memory:";
        return options;
    }

    // Belongs to the fixture, so it outlives the store each test opens in its own body.
    tools::ScratchDirectory dir_;
};

TEST_P(StoreTest, SequencesArePerPortalAndMarksMoveForward)
{
    SqliteStore store(Options());
    Event a1 = Message("a", {1});
    Event a2 = Message("a", {2});
    Event b1 = Message("b", {3});
    ASSERT_EQ(store.Append(a1).result, AppendResult::kCommitted);
    ASSERT_EQ(store.Append(b1).result, AppendResult::kCommitted);
    ASSERT_EQ(store.Append(a2).result, AppendResult::kCommitted);
    // The order stored was a1, b1, a2: b1 came between but took its number from its own portal, so
    // a2 is 2, not 3.
    EXPECT_EQ(a1.seq, 1);
    EXPECT_EQ(a2.seq, 2);
    EXPECT_EQ(b1.seq, 1);

    EXPECT_EQ(store.Undelivered("file", "a", 0, 10).size(), 2U);
    store.MarkDelivered("file", "a", 1);
    store.MarkDelivered("file", "a", 0);  // never backwards
    // Asked for everything after seq 0, it still leaves out seq 1: the mark set for "file" counts
    // as well as the argument.
    const auto rest = store.Undelivered("file", "a", 0, 10);
    ASSERT_EQ(rest.size(), 1U);
    EXPECT_EQ(rest[0].event.raw, std::vector<std::uint8_t>{2});
    EXPECT_EQ(store.OutboxDepth("file", "a").count, 1);
    // Marks are kept per output. Nothing was marked for "other", so both of portal a's messages
    // still wait for it.
    EXPECT_EQ(store.OutboxDepth("other", "a").count, 2);
    EXPECT_EQ(store.EventsAfter(0, std::nullopt, 10).size(), 3U);
    EXPECT_EQ(store.EventsAfter(0, std::string("b"), 10).size(), 1U);
}

TEST_P(StoreTest, AMessageEqualToTheOneAcknowledgedLastIsSuspected)
{
    SqliteStore store(Options());
    // Each message is compared with the last one of its own portal and queue. Row four (7) meets 8
    // and passes; the last row (9) meets the tag message 9 two rows up, because the EAS message
    // between them belongs to the other queue.
    const struct {
        std::vector<std::uint8_t> raw;
        bool suspected;
        bool eas = false;
    } kSequence[] = {
        {{0x0E, 1, 0, 7}, false},
        {{0x0E, 1, 0, 7}, true},  // offered again: the acknowledgement was lost
        {{0x0E, 1, 0, 8}, false},
        {{0x0E, 1, 0, 7}, false},        // equal to an older one only
        {{0x0E, 1, 0, 7}, false, true},  // the EAS queue's first
        {{0x0E, 1, 0, 9}, false},
        {{0x0E, 1, 0, 9}, false, true},
        {{0x0E, 1, 0, 9}, true},  // the EAS message between does not hide it
    };
    std::int64_t seq = 0;
    for (const auto& row : kSequence) {
        Event event = Message("p", row.raw);
        event.kind = row.eas ? EventKind::kEas : EventKind::kTag;
        ASSERT_EQ(store.Append(event).result, AppendResult::kCommitted);
        EXPECT_EQ(event.redeliverySuspected, row.suspected);
        EXPECT_EQ(event.seq, ++seq);  // stored each time, with its own id
    }
}

TEST_P(StoreTest, TheSizeLimitRefusesMessagesButTakesAlarms)
{
    StoreOptions options = Options();
    options.maxBytes = std::uint64_t{64} * 1024;
    SqliteStore store(options);
    int committed = 0;
    AppendOutcome outcome;
    // The bound keeps a store that never refuses from looping without end; at 200 bytes a message,
    // 64 KiB is reached long before it.
    while (committed < 100000) {
        Event event =
            Message("p", std::vector<std::uint8_t>(200, static_cast<std::uint8_t>(committed)));
        outcome = store.Append(event);
        if (outcome.result != AppendResult::kCommitted) {
            break;
        }
        // Counts stored messages alone, so after the loop it equals the seq of the last one and
        // can serve as the delivery mark.
        ++committed;
    }
    EXPECT_EQ(outcome.result, AppendResult::kFull);
    EXPECT_TRUE(store.Full());
    Event alarm;
    alarm.portal = "p";
    alarm.kind = EventKind::kAlarm;
    alarm.fields = {{"alarm", "store_full"}};
    EXPECT_EQ(store.Append(alarm).result, AppendResult::kCommitted);

    // Delivered and pruned, the space is there again.
    store.MarkDelivered("file", "p", committed);
    // The extra millisecond puts the time limit past messages received in this very millisecond.
    EXPECT_GT(store.Prune({"file"}, NowMillis() + 1), 0);
    Event next = Message("p", {1, 2, 3});
    EXPECT_EQ(store.Append(next).result, AppendResult::kCommitted);
    // Asked after the append went through, to see that the full state ends along with the
    // refusals.
    EXPECT_FALSE(store.Full());
}

// The positions of every event in the store, in order.
std::vector<std::int64_t> Positions(SqliteStore& store)
{
    std::vector<std::int64_t> positions;
    for (const StoredEvent& stored : store.EventsAfter(0, std::nullopt, 1000)) {
        positions.push_back(stored.position);
    }
    return positions;
}

// Appends `count` messages from portal "p", marks them delivered to "file"
// and prunes them all; returns the highest position they had.
std::int64_t AppendAndPruneAll(SqliteStore& store, int count)
{
    std::int64_t seq = 0;
    for (int i = 0; i < count; ++i) {
        Event event = Message("p", {static_cast<std::uint8_t>(i)});
        EXPECT_EQ(store.Append(event).result, AppendResult::kCommitted);
        seq = event.seq;
    }
    // Taken before pruning, since the rows that hold the positions are gone afterwards.
    const std::vector<std::int64_t> positions = Positions(store);
    // One mark at the last seq covers all the lower ones.
    store.MarkDelivered("file", "p", seq);
    store.Prune({"file"}, NowMillis() + 1);
    EXPECT_TRUE(store.EventsAfter(0, std::nullopt, 10).empty());
    // EventsAfter gives the events in position order, so the last is the highest. A count of zero
    // gives 0.
    return positions.empty() ? 0 : positions.back();
}

TEST_P(StoreTest, PositionsKeepRisingOnceEveryEventWasPruned)
{
    SqliteStore store(Options());
    const std::int64_t highest = AppendAndPruneAll(store, 3);
    ASSERT_EQ(highest, 3);
    Event next = Message("p", {9});
    ASSERT_EQ(store.Append(next).result, AppendResult::kCommitted);
    const std::vector<std::int64_t> positions = Positions(store);
    ASSERT_EQ(positions.size(), 1U);
    // An SQLite row id without AUTOINCREMENT starts at 1 again once its table is empty. A reader
    // that had got as far as position 3 would then pass over the new event, which the next check
    // rules out.
    EXPECT_GT(positions[0], highest);
    EXPECT_EQ(store.EventsAfter(highest, std::nullopt, 10).size(), 1U);
}

TEST(Store, PositionsKeepRisingAcrossReopening)
{
    tools::ScratchDirectory dir;
    StoreOptions options;
    options.path = dir.Path().string() + "/store.db";
    std::int64_t highest = 0;
    {
        SqliteStore store(options);
        highest = AppendAndPruneAll(store, 4);
    }
    SqliteStore store(options);
    Event next = Message("p", {9});
    ASSERT_EQ(store.Append(next).result, AppendResult::kCommitted);
    // No event row is left to count on from, so the highest position must have been kept in the
    // file by other means.
    EXPECT_GT(Positions(store).at(0), highest);
    // The portal's sequence goes on too: the output has seqs 1 to 4 already.
    EXPECT_EQ(next.seq, 5);
    EXPECT_EQ(store.Undelivered("file", "p", 0, 10).size(), 1U);
}

// A store written by the first schema, whose positions could be given again.
TEST(Store, AFirstVersionStoreMigratesAndKeepsItsEventsAndPositions)
{
    tools::ScratchDirectory dir;
    StoreOptions options;
    options.path = dir.Path().string() + "/store.db";
    {
        // Builds the old file by plain SQL, without the store class, and closes it at the end of
        // the scope. Portal q gets a delivery mark of 7 but no events, as if all of them had been
        // pruned.
        sqlite::Connection db(options.path);
        db.Execute(R"sql(
            CREATE TABLE store_info (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
            CREATE TABLE events (
                position INTEGER PRIMARY KEY, portal TEXT NOT NULL, seq INTEGER NOT NULL,
                kind TEXT NOT NULL, received_at INTEGER NOT NULL,
                redelivery_suspected INTEGER NOT NULL, raw BLOB NOT NULL, fields TEXT NOT NULL,
                UNIQUE (portal, seq));
            CREATE TABLE delivered (output TEXT NOT NULL, portal TEXT NOT NULL,
                seq INTEGER NOT NULL, PRIMARY KEY (output, portal)) WITHOUT ROWID;
            CREATE TABLE acknowledged (portal TEXT NOT NULL, queue TEXT NOT NULL,
                raw BLOB NOT NULL, PRIMARY KEY (portal, queue)) WITHOUT ROWID;
            INSERT INTO store_info VALUES ('store_id', 'an-old-store');
            INSERT INTO events VALUES (1, 'p', 1, 'tag', 0, 0, x'0E01', '{}'),
                                      (2, 'p', 2, 'tag', 0, 0, x'0E02', '{}');
            INSERT INTO delivered VALUES ('file', 'q', 7);
            PRAGMA user_version = 1;
        )sql");
    }
    {
        // Opening the store is what migrates it; there is no separate call.
        SqliteStore store(options);
        EXPECT_EQ(store.StoreId(), "an-old-store");
        EXPECT_EQ(Positions(store), (std::vector<std::int64_t>{1, 2}));
        Event third = Message("p", {3});
        ASSERT_EQ(store.Append(third).result, AppendResult::kCommitted);
        EXPECT_EQ(third.seq, 3);
        store.MarkDelivered("file", "p", 3);
        store.Prune({"file"}, NowMillis() + 1);
        ASSERT_TRUE(Positions(store).empty());
        Event fourth = Message("p", {4});
        ASSERT_EQ(store.Append(fourth).result, AppendResult::kCommitted);
        // Positions 1 to 3 are pruned by now. Under the old table the next event would have been
        // given 1 again.
        EXPECT_EQ(Positions(store), (std::vector<std::int64_t>{4}));
        EXPECT_EQ(fourth.seq, 4);
        // Portal q's events were all pruned before the migration: its mark
        // tells how far its sequence went.
        Event fromQ = Message("q", {8});
        ASSERT_EQ(store.Append(fromQ).result, AppendResult::kCommitted);
        // Had q started again at 1, its mark of 7 would have hidden the new event from "file" as
        // already delivered.
        EXPECT_EQ(fromQ.seq, 8);
        EXPECT_EQ(store.Undelivered("file", "q", 0, 10).size(), 1U);
    }
    // A plain connection reads the version as it stands in the file, after the store's scope has
    // ended.
    sqlite::Connection db(options.path);
    EXPECT_EQ(db.QueryInt("PRAGMA user_version"), 2);
}

TEST(Store, SurvivesReopeningWithItsIdSequencesAndMarks)
{
    tools::ScratchDirectory dir;
    StoreOptions options;
    options.path = dir.Path().string() + "/store.db";
    std::string id;
    {
        SqliteStore store(options);
        id = store.StoreId();
        Event event = Message("p", {9});
        store.Append(event);
        store.MarkDelivered("file", "p", 1);
    }
    SqliteStore store(options);
    EXPECT_EQ(store.StoreId(), id);
    // The same bytes as before the reopening: the suspicion below shows that the last message is
    // remembered in the file, not just in memory.
    Event event = Message("p", {9});
    store.Append(event);
    EXPECT_EQ(event.seq, 2);
    EXPECT_TRUE(event.redeliverySuspected);
    EXPECT_EQ(store.Undelivered("file", "p", 0, 10).size(), 1U);
}

// Receive times follow positions only roughly: portals commit together.
TEST_P(StoreTest, ReadingFromAReceiveTimeMissesNoEventOfIt)
{
    SqliteStore store(Options());
    // With no events stored there is nothing to skip, and reading after position 0 starts at the
    // beginning.
    EXPECT_EQ(store.PositionBeforeReceived(0), 0);
    const UnixMillis kTimes[] = {100, 300, 200, 400, 250};
    for (const UnixMillis time : kTimes) {
        Event event = Message("p", {static_cast<std::uint8_t>(time / 50)});
        event.receivedAt = time;
        ASSERT_EQ(store.Append(event).result, AppendResult::kCommitted);
    }
    const std::vector<std::int64_t> positions = Positions(store);
    EXPECT_EQ(store.PositionBeforeReceived(0), 0);
    // The first event received at 250 or later is the second one (300), so the answer is the
    // position before it. Reading on from there also brings the event of 200, which is older than
    // asked for, but it misses neither 400 nor 250.
    EXPECT_EQ(store.PositionBeforeReceived(250), positions[0]);  // 300 is second
    // The first time of at least 301 is 400, in fourth place, so the answer is the third position.
    EXPECT_EQ(store.PositionBeforeReceived(301), positions[2]);
    EXPECT_EQ(store.PositionBeforeReceived(401), positions[4]);  // none: after the newest
}

// Runs each test of the fixture twice, with false for memory and true for a file.
INSTANTIATE_TEST_SUITE_P(InMemoryAndFile, StoreTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "file" : "memory";
});

}  // namespace
}  // namespace talvex::gateway
