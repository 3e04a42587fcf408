/*
 * Callers hand events and prune requests to a single committer thread through a queue and block
 * until it has answered them. The thread takes everything queued at once and runs it as one
 * transaction: events first, then sequence numbers and delivered marks, then deletions. State that
 * depends on the transaction, such as each portal's last sequence number, is changed in memory
 * only after the commit holds. Delivered marks are the exception: they count in memory at once and
 * reach the file with a later commit. Queries run on the calling thread, on a second connection
 * for a file and on the writer's own for an in-memory store.
 */
#include "store/sqlite_store.h"

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

#include "store/schema.h"
#include "store/sqlite_connection.h"

namespace talvex::gateway {

namespace {

constexpr std::string_view kMemoryPath = ":memory:";
// Pages beyond the limit that stay free for alarm events, so that the alarm
// saying the store is full can itself be stored and delivered.
constexpr std::int64_t kReservePages = 64;

// Eight hex digits plus the terminating NUL fill the nine characters exactly; a value of 255 gives
// "000000ff".
std::string NewStoreId()
{
    std::random_device random;
    const std::uint32_t value = random();
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%08x", value);
    return text.data();
}

// Raw bytes are what sets a portal message apart. Events without them pass the size limit, are
// never suspected as redeliveries and are not recorded as acknowledged.
bool IsPortalMessage(const Event& event)
{
    return !event.raw.empty();
}

// The controller's queue a message came from: EAS messages have their own.
std::string QueueOf(const Event& event)
{
    return event.kind == EventKind::kEas ? "eas" : "message";
}

// Reads columns by index, so the order must stay that of kEventColumns. A damaged row still yields
// an event: an unknown kind becomes an alarm, and fields that do not parse become an empty object
// instead of throwing.
StoredEvent ReadEvent(const sqlite::Statement& row)
{
    StoredEvent stored;
    stored.position = row.Int(0);
    Event& event = stored.event;
    event.portal = row.Text(1);
    event.seq = row.Int(2);
    event.kind = KindFromName(row.Text(3)).value_or(EventKind::kAlarm);
    event.receivedAt = row.Int(4);
    event.redeliverySuspected = row.Int(5) != 0;
    event.raw = row.Blob(6);
    event.fields = nlohmann::json::parse(row.Text(7), nullptr, false);
    if (event.fields.is_discarded()) {
        event.fields = nlohmann::json::object();
    }
    return stored;
}

constexpr const char* kEventColumns =
    "position, portal, seq, kind, received_at, redelivery_suspected, raw, fields";

}  // namespace

// One caller's place in the queue. It lives on the stack of Append or Prune, which must not return
// before `done` is set, since the queue and the batch hold only pointers to it.
struct SqliteStore::Request {
    enum class Type { kAppend, kPrune } type = Type::kAppend;
    // The caller's own object: the committer writes the sequence number and the redelivery mark
    // straight into it while the caller waits.
    Event* event = nullptr;
    AppendOutcome outcome;
    std::vector<std::string> outputs;
    UnixMillis before = 0;
    std::int64_t pruned = 0;
    // Written and read under queueMutex_; the results above may be read once it is true.
    bool done = false;
};

// What only the committer thread touches.
struct SqliteStore::Writer {
    // The statements are prepared once and reused for every batch. writeMark keeps the larger of
    // the stored and the new number, so a late, lower mark cannot move an output back.
    explicit Writer(sqlite3* db)
        : insertEvent(db,
                      "INSERT INTO events (portal, seq, kind, received_at, redelivery_suspected, "
                      "raw, fields) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
          noteAcknowledged(
              db, "INSERT OR REPLACE INTO acknowledged (portal, queue, raw) VALUES (?1, ?2, ?3)"),
          writeMark(db,
                    "INSERT INTO delivered (output, portal, seq) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT (output, portal) DO UPDATE SET seq = MAX(seq, excluded.seq)"),
          keepSeq(db,
                  "INSERT INTO portal_seq (portal, last_seq) VALUES (?1, ?2) "
                  "ON CONFLICT (portal) DO UPDATE SET last_seq = excluded.last_seq"),
          lastSeq(db, "SELECT last_seq FROM portal_seq WHERE portal = ?1"),
          lastAcknowledged(db, "SELECT queue, raw FROM acknowledged WHERE portal = ?1"),
          prune(db, "DELETE FROM events WHERE portal = ?1 AND seq <= ?2 AND received_at < ?3")
    {
    }

    // A portal's state as of its last stored event. CommitBatch works on copies of it, so that a
    // rollback has nothing to undo here.
    struct PortalState {
        std::int64_t lastSeq = 0;
        // Per queue of the controller: each acknowledgement removes the head
        // of the queue it was fetched from, so a redelivery repeats that
        // queue's last message, whatever the other queue did meanwhile.
        std::map<std::string, std::vector<std::uint8_t>> acknowledged;
    };

    // Loads a portal's state from the database on first use and from the map afterwards. A portal
    // without a row starts at 0, so its first event gets sequence number 1.
    PortalState& Portal(const std::string& portal)
    {
        auto found = portals.find(portal);
        if (found != portals.end()) {
            return found->second;
        }
        PortalState state;
        lastSeq.Bind(1, portal);
        if (lastSeq.Step() == SQLITE_ROW) {
            state.lastSeq = lastSeq.Int(0);
        }
        // A statement must be reset before it can be bound again, and one left in the middle of
        // its rows would keep its read open.
        lastSeq.Reset();
        lastAcknowledged.Bind(1, portal);
        while (lastAcknowledged.Step() == SQLITE_ROW) {
            state.acknowledged[lastAcknowledged.Text(0)] = lastAcknowledged.Blob(1);
        }
        lastAcknowledged.Reset();
        return portals.emplace(portal, std::move(state)).first->second;
    }

    sqlite::Statement insertEvent;
    sqlite::Statement noteAcknowledged;
    sqlite::Statement writeMark;
    sqlite::Statement keepSeq;
    sqlite::Statement lastSeq;
    sqlite::Statement lastAcknowledged;
    sqlite::Statement prune;
    std::map<std::string, PortalState> portals;
};

SqliteStore::SqliteStore(const StoreOptions& options)
    : options_(options), inMemory_(options.path == kMemoryPath), maxBytesPending_(options.maxBytes)
{
    writerDb_ = std::make_unique<sqlite::Connection>(options_.path);
    sqlite::Connection& db = *writerDb_;
    if (!inMemory_) {
        // SQLite answers with the mode now in force rather than an error when it cannot switch, so
        // the answer has to be compared. WAL is what lets the reader connection read while the
        // committer writes.
        const std::string mode = db.QueryText("PRAGMA journal_mode = WAL");
        if (mode != "wal") {
            throw std::runtime_error("the store " + options_.path +
                                     " cannot use write-ahead logging (journal mode " + mode + ")");
        }
    }
    db.Execute(options_.durability == Durability::kFull ? "PRAGMA synchronous = FULL"
                                                        : "PRAGMA synchronous = NORMAL");
    MigrateSchema(db);

    // A fresh id is offered at every opening, but OR IGNORE keeps the one already stored, so the
    // id read back is stable for the life of the file.
    db.Execute("INSERT OR IGNORE INTO store_info (key, value) VALUES ('store_id', '" +
               NewStoreId() + "')");
    storeId_ = db.QueryText("SELECT value FROM store_info WHERE key = 'store_id'");

    {
        sqlite::Statement marks(db.Handle(), "SELECT output, portal, seq FROM delivered");
        while (marks.Step() == SQLITE_ROW) {
            marks_[{marks.Text(0), marks.Text(1)}] = marks.Int(2);
        }
    }
    // Declared after writerDb_ in the class, so the prepared statements are destroyed before the
    // connection they belong to.
    writer_ = std::make_unique<Writer>(db.Handle());
    if (!inMemory_) {
        readerDb_ = std::make_unique<sqlite::Connection>(options_.path);
    }
    // Started last, because the loop uses the connection, the statements and the marks set up
    // above.
    committer_ = std::thread([this] { CommitLoop(); });
}

// Requests already queued are still committed, since the loop ends only once the queue is empty;
// later ones are refused by the stopping_ check.
SqliteStore::~SqliteStore()
{
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    committer_.join();
}

// Blocks until the batch holding this event has been committed or rolled back. Events that arrive
// during a running commit gather in the queue and share the next one.
AppendOutcome SqliteStore::Append(Event& event)
{
    Request request;
    request.event = &event;
    std::unique_lock lock(queueMutex_);
    if (stopping_) {
        return {AppendResult::kFailed, "the store is closing"};
    }
    queue_.push_back(&request);
    queued_.notify_one();
    committed_.wait(lock, [&request] { return request.done; });
    return request.outcome;
}

std::int64_t SqliteStore::Prune(const std::vector<std::string>& outputs, UnixMillis before)
{
    Request request;
    request.type = Request::Type::kPrune;
    request.outputs = outputs;
    request.before = before;
    std::unique_lock lock(queueMutex_);
    if (stopping_) {
        return 0;
    }
    queue_.push_back(&request);
    queued_.notify_one();
    committed_.wait(lock, [&request] { return request.done; });
    return request.pruned;
}

// Only a request or the shutdown wakes the loop; a delivered mark alone does not, and waits for
// the next batch.
void SqliteStore::CommitLoop()
{
    std::deque<Request*> batch;
    std::unique_lock lock(queueMutex_);
    while (true) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty() && stopping_) {
            break;
        }
        // The batch is empty here, so the swap also empties the queue. The lock is then released
        // for the commit so that callers can go on queueing.
        batch.swap(queue_);
        lock.unlock();
        CommitBatch(batch);
        lock.lock();
        for (Request* request : batch) {
            request->done = true;
        }
        batch.clear();
        committed_.notify_all();
    }
    // Marks the outputs gave last still reach the file.
    lock.unlock();
    std::deque<Request*> none;
    CommitBatch(none);
}

// Runs a whole batch in one transaction, which holds or fails as a unit. `code` carries the first
// error: each later step is skipped once it is set, and the end either commits or rolls back.
// Messages refused for size take no part in the transaction and keep their kFull answer either
// way.
void SqliteStore::CommitBatch(std::deque<Request*>& batch)
{
    // In memory the readers share this connection and would see rows of the unfinished
    // transaction, so they are kept out until it ends. With a file they have their own connection
    // and see committed data only.
    std::unique_lock readLock(readMutex_, std::defer_lock);
    if (inMemory_) {
        readLock.lock();
    }
    sqlite::Connection& db = *writerDb_;
    Writer& writer = *writer_;
    {
        std::lock_guard lock(marksMutex_);
        options_.maxBytes = maxBytesPending_;
    }
    const std::int64_t pageSize = db.QueryInt("PRAGMA page_size");
    // With 4096-byte pages, the default 256 MiB gives 65536 pages; SQLite itself then stops the
    // file at 65600, and the 64 between are the reserve.
    const auto limitPages = static_cast<std::int64_t>(options_.maxBytes) / pageSize;
    db.Execute("PRAGMA max_page_count = " + std::to_string(limitPages + kReservePages));
    // Pages on the free list count as unused, because SQLite fills them again before it grows the
    // file. Deleting events can therefore lift the limit although the file stays as large.
    const std::int64_t usedPages =
        db.QueryInt("PRAGMA page_count") - db.QueryInt("PRAGMA freelist_count");
    // Decided once for the batch, before its own inserts and prunes, so space freed by a prune
    // admits portal messages from the next batch on.
    const bool full = usedPages >= limitPages;

    std::map<std::pair<std::string, std::string>, std::int64_t> marks;
    {
        std::lock_guard lock(marksMutex_);
        // Taken out under the lock, so marks that arrive during the commit collect in the emptied
        // map. A failure below puts these back.
        marks.swap(pendingMarks_);
    }

    // Also overwrites outcomes already set to kCommitted, and takes back the sequence numbers
    // handed out, since the rollback removed those events.
    const auto failAll = [&](AppendResult result, const std::string& why) {
        for (Request* request : batch) {
            if (request->type == Request::Type::kAppend &&
                request->outcome.result != AppendResult::kFull) {
                request->outcome = {result, why};
                request->event->seq = 0;
            }
        }
    };

    // The new per-portal state, applied once the commit holds.
    std::map<std::string, Writer::PortalState> changed;
    int code = db.TryExecute("BEGIN IMMEDIATE").code;
    for (Request* request : batch) {
        if (code != SQLITE_OK) {
            break;
        }
        if (request->type == Request::Type::kPrune) {
            continue;
        }
        Event& event = *request->event;
        if (full && IsPortalMessage(event)) {
            request->outcome = {AppendResult::kFull, "the store reached its size limit"};
            continue;
        }
        // The first event of a portal in this batch copies its committed state; later ones
        // continue from the copy. With a last number of 41, two events get 42 and 43, and after a
        // rollback the next event gets 42 again.
        auto [entry, fresh] = changed.try_emplace(event.portal);
        if (fresh) {
            entry->second = writer.Portal(event.portal);
        }
        Writer::PortalState& state = entry->second;
        event.seq = state.lastSeq + 1;
        const std::string queue = QueueOf(event);
        // Compared before the new bytes replace the old ones below. A genuinely new message with
        // identical bytes is marked too, hence only suspected. A queue without a record compares
        // as empty and never matches, as a portal message has bytes.
        event.redeliverySuspected =
            IsPortalMessage(event) && event.raw == state.acknowledged[queue];
        sqlite::Statement& insert = writer.insertEvent;
        insert.Bind(1, event.portal)
            .Bind(2, event.seq)
            .Bind(3, KindName(event.kind))
            .Bind(4, event.receivedAt)
            .Bind(5, std::int64_t{event.redeliverySuspected ? 1 : 0})
            .Bind(6, event.raw)
            .Bind(7, event.fields.dump());
        code = insert.Step();
        insert.Reset();
        if (code != SQLITE_DONE) {
            break;
        }
        code = SQLITE_OK;
        // Read right after the insert, before the insert into `acknowledged` can replace the
        // connection's last row id.
        const std::int64_t position = sqlite3_last_insert_rowid(db.Handle());
        if (IsPortalMessage(event)) {
            writer.noteAcknowledged.Bind(1, event.portal).Bind(2, queue).Bind(3, event.raw);
            code = writer.noteAcknowledged.Step();
            writer.noteAcknowledged.Reset();
            if (code != SQLITE_DONE) {
                break;
            }
            code = SQLITE_OK;
            state.acknowledged[queue] = event.raw;
        }
        state.lastSeq = event.seq;
        // Provisional until COMMIT succeeds; the caller cannot see it before `done` is set.
        request->outcome = {AppendResult::kCommitted, "", position};
    }
    // Kept apart from the events, which a prune may remove to the last one.
    for (const auto& [portal, state] : changed) {
        if (code != SQLITE_OK) {
            break;
        }
        writer.keepSeq.Bind(1, portal).Bind(2, state.lastSeq);
        code = writer.keepSeq.Step() == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
        writer.keepSeq.Reset();
    }
    for (const auto& [key, seq] : marks) {
        if (code != SQLITE_OK) {
            break;
        }
        writer.writeMark.Bind(1, key.first).Bind(2, key.second).Bind(3, seq);
        code = writer.writeMark.Step() == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
        writer.writeMark.Reset();
    }
    for (Request* request : batch) {
        if (code != SQLITE_OK || request->type != Request::Type::kPrune) {
            continue;
        }
        // The names are collected and the query is finished first, so that no read of the events
        // table is open while rows are deleted from it.
        std::set<std::string> portals;
        {
            sqlite::Statement list(db.Handle(), "SELECT DISTINCT portal FROM events");
            while (list.Step() == SQLITE_ROW) {
                portals.insert(list.Text(0));
            }
        }
        for (const std::string& portal : portals) {
            // The slowest output decides: with marks 10 and 7, events up to 7 may go. An output
            // without a mark counts as 0 and holds back everything, while an empty list of outputs
            // leaves only the time condition.
            std::int64_t upTo = INT64_MAX;
            for (const std::string& output : request->outputs) {
                upTo = std::min(upTo, DeliveredMark(output, portal));
            }
            writer.prune.Bind(1, portal).Bind(2, upTo).Bind(3, request->before);
            code = writer.prune.Step() == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
            writer.prune.Reset();
            request->pruned += sqlite3_changes(db.Handle());
            if (code != SQLITE_OK) {
                break;
            }
        }
    }
    if (code == SQLITE_OK) {
        code = db.TryExecute("COMMIT").code;
    }
    if (code == SQLITE_OK) {
        // Only now do the new numbers and acknowledged bytes become the state that the next batch
        // starts from.
        for (auto& [portal, state] : changed) {
            writer.portals[portal] = std::move(state);
        }
        const std::int64_t nowUsed =
            db.QueryInt("PRAGMA page_count") - db.QueryInt("PRAGMA freelist_count");
        full_ = nowUsed >= limitPages;
        return;
    }
    // Fetched before the ROLLBACK, which would replace the connection's last error.
    const std::string why = db.LastError();
    db.TryExecute("ROLLBACK");
    // SQLite's extended result codes keep the primary code in their low byte.
    const int primary = code & 0xFF;
    failAll(primary == SQLITE_FULL ? AppendResult::kFull : AppendResult::kFailed,
            "the store's commit failed: " + why);
    for (Request* request : batch) {
        if (request->type == Request::Type::kPrune) {
            request->pruned = 0;
        }
    }
    // The marks wait for the next commit.
    std::lock_guard lock(marksMutex_);
    // An output may have marked further meanwhile, so the larger number wins: 10 put back over a
    // pending 12 leaves 12.
    for (const auto& [key, seq] : marks) {
        auto& pending = pendingMarks_[key];
        pending = std::max(pending, seq);
    }
    // SQLite reports the same code for a full disk as for the page limit. The next commit that
    // succeeds computes the flag anew.
    if (primary == SQLITE_FULL) {
        full_ = true;
    }
}

// Takes effect for Undelivered, OutboxDepth and Prune at once, but reaches the file with the next
// batch. If the process dies in between, the stored mark is older and those events are delivered
// again.
void SqliteStore::MarkDelivered(const std::string& output,
                                const std::string& portal,
                                std::int64_t seq)
{
    std::lock_guard lock(marksMutex_);
    auto& mark = marks_[{output, portal}];
    if (seq > mark) {
        mark = seq;
        auto& pending = pendingMarks_[{output, portal}];
        pending = std::max(pending, seq);
    }
}

// Gives 0 when the output has delivered nothing of the portal; sequence numbers start at 1, so
// every event then counts as undelivered.
std::int64_t SqliteStore::DeliveredMark(const std::string& output, const std::string& portal)
{
    std::lock_guard lock(marksMutex_);
    const auto found = marks_.find({output, portal});
    return found == marks_.end() ? 0 : found->second;
}

// Only notes the value; the committer adopts it when its next batch begins, and Full() keeps its
// earlier answer until then.
void SqliteStore::SetMaxBytes(std::uint64_t maxBytes)
{
    std::lock_guard lock(marksMutex_);
    maxBytesPending_ = maxBytes;
}

bool SqliteStore::Full()
{
    return full_;
}

// Callers must hold readMutex_ for as long as they use the connection or a statement on it.
sqlite::Connection& SqliteStore::ReaderDb()
{
    return inMemory_ ? *writerDb_ : *readerDb_;
}

std::vector<StoredEvent> SqliteStore::Undelivered(const std::string& output,
                                                  const std::string& portal,
                                                  std::int64_t after,
                                                  std::size_t limit)
{
    // `after` lets an output read ahead of its own mark: with mark 10 and `after` 12, events from
    // 13 on are returned. The marks lock is released before readMutex_ is taken, because an
    // in-memory commit takes the two in the opposite order.
    const std::int64_t mark = std::max(after, DeliveredMark(output, portal));
    std::lock_guard lock(readMutex_);
    sqlite::Statement query(ReaderDb().Handle(), std::string("SELECT ") + kEventColumns +
                                                     " FROM events WHERE portal = ?1 AND seq > ?2"
                                                     " ORDER BY seq LIMIT ?3");
    query.Bind(1, portal).Bind(2, mark).Bind(3, static_cast<std::int64_t>(limit));
    std::vector<StoredEvent> events;
    while (query.Step() == SQLITE_ROW) {
        events.push_back(ReadEvent(query));
    }
    return events;
}

Store::Depth SqliteStore::OutboxDepth(const std::string& output, const std::string& portal)
{
    const std::int64_t mark = DeliveredMark(output, portal);
    std::lock_guard lock(readMutex_);
    sqlite::Statement query(ReaderDb().Handle(),
                            "SELECT COUNT(*), MIN(received_at) FROM events"
                            " WHERE portal = ?1 AND seq > ?2");
    query.Bind(1, portal).Bind(2, mark);
    Depth depth;
    if (query.Step() == SQLITE_ROW) {
        depth.count = query.Int(0);
        // MIN over no rows is NULL, so `oldest` stays empty when nothing is waiting.
        if (!query.IsNull(1)) {
            depth.oldest = query.Int(1);
        }
    }
    return depth;
}

std::vector<StoredEvent> SqliteStore::EventsAfter(std::int64_t position,
                                                  const std::optional<std::string>& portal,
                                                  std::size_t limit)
{
    std::lock_guard lock(readMutex_);
    sqlite::Statement query(ReaderDb().Handle(),
                            std::string("SELECT ") + kEventColumns +
                                " FROM events WHERE position > ?1 AND (?2 IS NULL OR portal = ?2)"
                                " ORDER BY position LIMIT ?3");
    query.Bind(1, position);
    // Left unbound, the parameter is NULL and the query's condition accepts every portal.
    if (portal) {
        query.Bind(2, *portal);
    }
    query.Bind(3, static_cast<std::int64_t>(limit));
    std::vector<StoredEvent> events;
    while (query.Step() == SQLITE_ROW) {
        events.push_back(ReadEvent(query));
    }
    return events;
}

std::int64_t SqliteStore::PositionBeforeReceived(UnixMillis since)
{
    std::lock_guard lock(readMutex_);
    // Receive times follow positions only roughly (portals commit together),
    // so the first position at or after `since` is found by a scan, once per
    // reader rather than per read.
    sqlite::Statement query(
        ReaderDb().Handle(),
        "SELECT COALESCE(MIN(position) - 1, (SELECT MAX(position) FROM events), 0)"
        " FROM events WHERE received_at >= ?1");
    query.Bind(1, since);
    return query.Step() == SQLITE_ROW ? query.Int(0) : 0;
}

std::int64_t SqliteStore::LatestPosition()
{
    std::lock_guard lock(readMutex_);
    return ReaderDb().QueryInt("SELECT COALESCE(MAX(position), 0) FROM events");
}

std::vector<std::string> SqliteStore::Portals()
{
    std::lock_guard lock(readMutex_);
    sqlite::Statement query(ReaderDb().Handle(), "SELECT DISTINCT portal FROM events ORDER BY 1");
    std::vector<std::string> portals;
    while (query.Step() == SQLITE_ROW) {
        portals.push_back(query.Text(0));
    }
    return portals;
}

}  // namespace talvex::gateway
