// The store's schema, versioned by PRAGMA user_version.
#pragma once

#include "store/sqlite_connection.h"

namespace talvex::gateway {

// Brings the database to the newest schema, one migration per version step,
// all in one transaction. Throws std::runtime_error on failure or when
// the file was written by a newer talvexd.
void MigrateSchema(sqlite::Connection& db);

}  // namespace talvex::gateway
