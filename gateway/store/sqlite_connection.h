// A thin RAII layer over one SQLite connection and its prepared statements.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::gateway::sqlite {

// A failed SQLite call: its result code and message.
struct Error {
    int code = SQLITE_OK;
    std::string message;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const std::vector<std::uint8_t>& blob);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    void Reset();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
};

class Connection {
public:
    // Opens (creating) the database at `path`; throws std::runtime_error.
    explicit Connection(const std::string& path);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* Handle() const { return db_; }

    // Runs statements without results; throws std::runtime_error.
    void Execute(std::string_view sql);
    // As Execute, returning the error instead of throwing.
    Error TryExecute(std::string_view sql);
    // The first column of the first row of a query.
    std::int64_t QueryInt(std::string_view sql);
    std::string QueryText(std::string_view sql);

    std::string LastError() const;

private:
    sqlite3* db_ = nullptr;
};

}  // namespace talvex::gateway::sqlite
