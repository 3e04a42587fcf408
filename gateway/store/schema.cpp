#include "store/schema.h"

#include <array>
#include <stdexcept>
#include <string>

namespace talvex::gateway {

namespace {

// Migration i takes the schema from version i to version i + 1. Append new
// steps; never change one that has shipped.
constexpr std::array<const char*, 2> kMigrations = {
    // position orders events across portals; (portal, seq) names one.
    R"sql(
    CREATE TABLE store_info (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
    CREATE TABLE events (
        position INTEGER PRIMARY KEY,
        portal TEXT NOT NULL,
        seq INTEGER NOT NULL,
        kind TEXT NOT NULL,
        received_at INTEGER NOT NULL,
        redelivery_suspected INTEGER NOT NULL,
        raw BLOB NOT NULL,
        fields TEXT NOT NULL,
        UNIQUE (portal, seq));
    CREATE TABLE delivered (
        output TEXT NOT NULL,
        portal TEXT NOT NULL,
        seq INTEGER NOT NULL,
        PRIMARY KEY (output, portal)) WITHOUT ROWID;
    CREATE TABLE acknowledged (
        portal TEXT NOT NULL,
        queue TEXT NOT NULL,
        raw BLOB NOT NULL,
        PRIMARY KEY (portal, queue)) WITHOUT ROWID;
    )sql",
    // Positions and each portal's sequence numbers are never given twice,
    // even once every event was pruned: a reader resuming after a position
    // would skip the new events, and an output would take the new seqs for
    // ones already delivered.
    R"sql(
    CREATE TABLE events_kept (
        position INTEGER PRIMARY KEY AUTOINCREMENT,
        portal TEXT NOT NULL,
        seq INTEGER NOT NULL,
        kind TEXT NOT NULL,
        received_at INTEGER NOT NULL,
        redelivery_suspected INTEGER NOT NULL,
        raw BLOB NOT NULL,
        fields TEXT NOT NULL,
        UNIQUE (portal, seq));
    INSERT INTO events_kept
        SELECT position, portal, seq, kind, received_at, redelivery_suspected, raw, fields
        FROM events;
    DROP TABLE events;
    ALTER TABLE events_kept RENAME TO events;
    CREATE TABLE portal_seq (portal TEXT PRIMARY KEY, last_seq INTEGER NOT NULL) WITHOUT ROWID;
    INSERT INTO portal_seq
        SELECT portal, MAX(seq) FROM
            (SELECT portal, seq FROM events UNION ALL SELECT portal, seq FROM delivered)
        GROUP BY portal;
    )sql",
};

}  // namespace

void MigrateSchema(sqlite::Connection& db)
{
    // The version is read inside the write transaction, so that a second
    // process opening the same new file waits and then finds it migrated.
    db.Execute("BEGIN IMMEDIATE");
    const auto version = db.QueryInt("PRAGMA user_version");
    if (version > static_cast<std::int64_t>(kMigrations.size())) {
        db.TryExecute("ROLLBACK");
        throw std::runtime_error("the store has schema version " + std::to_string(version) +
                                 ", newer than this talvexd's " +
                                 std::to_string(kMigrations.size()));
    }
    for (auto step = static_cast<std::size_t>(version); step < kMigrations.size(); ++step) {
        const sqlite::Error error = db.TryExecute(kMigrations[step]);
        if (error.code != SQLITE_OK) {
            db.TryExecute("ROLLBACK");
            throw std::runtime_error("store migration to version " + std::to_string(step + 1) +
                                     " failed: " + error.message);
        }
        db.Execute("PRAGMA user_version = " + std::to_string(step + 1));
    }
    db.Execute("COMMIT");
}

}  // namespace talvex::gateway
