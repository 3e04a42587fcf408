// The store on SQLite: WAL mode, one committer thread that commits the events
// of every portal together (one fsync for a whole batch), readers on their
// own connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "store/store.h"

namespace talvex::gateway {

namespace sqlite {
class Connection;
}

enum class Durability {
    kFull,    // synchronous=FULL: a commit survives a power cut
    kNormal,  // synchronous=NORMAL: a commit survives a crash of talvexd only
};

struct StoreOptions {
    // A file path, or ":memory:" for a store that lives as long as the object.
    std::string path;
    // Portal messages are refused once the database holds this much.
    std::uint64_t maxBytes = 256ULL * 1024 * 1024;
    Durability durability = Durability::kFull;
};

class SqliteStore final : public Store {
public:
    // Opens or creates the store and migrates its schema; throws
    // std::runtime_error when it cannot.
    explicit SqliteStore(const StoreOptions& options);
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;
    ~SqliteStore() override;

    const std::string& StoreId() const override { return storeId_; }
    AppendOutcome Append(Event& event) override;
    std::vector<StoredEvent> Undelivered(const std::string& output,
                                         const std::string& portal,
                                         std::int64_t after,
                                         std::size_t limit) override;
    void MarkDelivered(const std::string& output,
                       const std::string& portal,
                       std::int64_t seq) override;
    Depth OutboxDepth(const std::string& output, const std::string& portal) override;
    std::vector<StoredEvent> EventsAfter(std::int64_t position,
                                         const std::optional<std::string>& portal,
                                         std::size_t limit) override;
    std::int64_t PositionBeforeReceived(UnixMillis since) override;
    std::int64_t LatestPosition() override;
    std::vector<std::string> Portals() override;
    std::int64_t Prune(const std::vector<std::string>& outputs, UnixMillis before) override;
    bool Full() override;

    // Changes the size limit of a running store (a reload, or a test that
    // gives space back).
    void SetMaxBytes(std::uint64_t maxBytes);

private:
    struct Request;
    struct Writer;

    void CommitLoop();
    void CommitBatch(std::deque<Request*>& batch);
    std::int64_t DeliveredMark(const std::string& output, const std::string& portal);
    sqlite::Connection& ReaderDb();

    StoreOptions options_;
    bool inMemory_ = false;
    std::string storeId_;

    std::unique_ptr<sqlite::Connection> writerDb_;
    std::unique_ptr<Writer> writer_;  // statements and per-portal state of the committer
    std::unique_ptr<sqlite::Connection> readerDb_;
    std::mutex readMutex_;  // the reader connection; in memory, the only connection

    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::condition_variable committed_;
    std::deque<Request*> queue_;
    bool stopping_ = false;
    std::atomic<bool> full_{false};
    std::uint64_t maxBytesPending_ = 0;

    // Delivered marks as the outputs gave them; written behind, read at once.
    std::mutex marksMutex_;
    std::map<std::pair<std::string, std::string>, std::int64_t> marks_;
    std::map<std::pair<std::string, std::string>, std::int64_t> pendingMarks_;

    std::thread committer_;
};

}  // namespace talvex::gateway
