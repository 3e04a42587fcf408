/*
 * Wraps a SQLite handle and its prepared statements so that destructors release them. A statement
 * is bound, stepped, read column by column while Step gives SQLITE_ROW, then reset for its next
 * use. Parameters count from 1, columns from 0. Opening, preparing, Execute and the Query calls
 * throw on failure, while Step and TryExecute hand the code back.
 */
#include "store/sqlite_connection.h"

#include <stdexcept>

namespace talvex::gateway::sqlite {

Statement::Statement(sqlite3* db, std::string_view sql)
{
    // The length is passed, so the text needs no terminator. On failure SQLite leaves the
    // statement null, so throwing leaks nothing.
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement_, nullptr) != SQLITE_OK) {
        throw std::runtime_error("cannot prepare " + std::string(sql) + ": " + sqlite3_errmsg(db));
    }
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

Statement& Statement::Bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go before Step.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::Bind(int index, const std::vector<std::uint8_t>& blob)
{
    // An empty vector may have no storage; a zero-length blob still is not NULL.
    static const std::uint8_t kNothing = 0;
    sqlite3_bind_blob(statement_, index, blob.empty() ? &kNothing : blob.data(),
                      static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    return *this;
}

int Statement::Step()
{
    return sqlite3_step(statement_);
}

void Statement::Reset()
{
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the bindings; without this, a parameter left unbound would reuse the
    // previous run's value instead of NULL.
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::Int(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::Text(int column) const
{
    // NULL reads as an empty string; IsNull tells them apart. The size is asked after the text,
    // since conversion can change it.
    const auto* text = sqlite3_column_text(statement_, column);
    return text == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(text),
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::vector<std::uint8_t> Statement::Blob(int column) const
{
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::vector<std::uint8_t>()
                           : std::vector<std::uint8_t>(data, data + size);
}

bool Statement::IsNull(int column) const
{
    // Ask before reading the column otherwise: after a type conversion this result is undefined.
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Connection::Connection(const std::string& path)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message and must be closed here,
        // as no destructor runs.
        const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open the store " + path + ": " + why);
    }
    // Codes now carry detail above the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff gives
    // 5, SQLITE_BUSY.
    sqlite3_extended_result_codes(db_, 1);
    // The committer and the readers share the file; a reader waits for a
    // checkpoint rather than failing.
    sqlite3_busy_timeout(db_, 5000);
}

Connection::~Connection()
{
    sqlite3_close_v2(db_);
}

void Connection::Execute(std::string_view sql)
{
    const Error error = TryExecute(sql);
    if (error.code != SQLITE_OK) {
        throw std::runtime_error(error.message);
    }
}

Error Connection::TryExecute(std::string_view sql)
{
    char* message = nullptr;
    // Runs each statement in the text and stops at the first error; earlier ones stand unless the
    // caller rolls back, as MigrateSchema does.
    const int code = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message);
    Error error{code, message != nullptr ? message : ""};
    sqlite3_free(message);
    return error;
}

std::int64_t Connection::QueryInt(std::string_view sql)
{
    Statement statement(db_, sql);
    if (statement.Step() != SQLITE_ROW) {
        throw std::runtime_error("no result from " + std::string(sql) + ": " + LastError());
    }
    return statement.Int(0);
}

std::string Connection::QueryText(std::string_view sql)
{
    Statement statement(db_, sql);
    if (statement.Step() != SQLITE_ROW) {
        throw std::runtime_error("no result from " + std::string(sql) + ": " + LastError());
    }
    return statement.Text(0);
}

std::string Connection::LastError() const
{
    return sqlite3_errmsg(db_);
}

}  // namespace talvex::gateway::sqlite
