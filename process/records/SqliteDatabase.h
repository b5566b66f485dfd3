#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// One connection to an SQLite database file, closed with the object. Every failure of the
// library throws std::runtime_error "SQLite - " and the library's text of its result code (for
// example "SQLite - file is not a database"); a connection that cannot be opened leaves nothing
// open.
class SqliteDatabase {
public:
    class Statement;

    // Opens file with the library's flags (SQLITE_OPEN_READONLY, or READWRITE with CREATE).
    SqliteDatabase(const std::string& file, int flags);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs the statements of sql, discarding any rows.
    void execute(const char* sql);
    // The first column of the first row of the query, as an integer (0 without a row).
    std::int64_t queryInteger(const char* sql);

    sqlite3* handle() const { return database; }
    // Throws for result, unless it is one of the results that mean success.
    void check(int result) const;

private:
    sqlite3* database = nullptr;
};

// One prepared statement of a connection, finalised with the object. Indexes of parameters start
// at 1, those of columns at 0, as in the library.
class SqliteDatabase::Statement {
public:
    Statement(SqliteDatabase& database, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, std::int64_t value);
    // The text and the blob are copied by the library only when the statement runs: they must
    // stay in place until then.
    void bindText(int index, const char* text, std::size_t size);
    void bindBlob(int index, const void* data, std::size_t size);
    // Runs the statement one step: true with a row at hand, false when done.
    bool step();
    // Makes the statement ready to run again with new values.
    void reset();

    // The library's type of the column (SQLITE_INTEGER, SQLITE_TEXT, SQLITE_BLOB, ...).
    int columnType(int column) const;
    std::int64_t columnInteger(int column) const;
    // The column's bytes as a text (a blob's bytes for a blob).
    std::string columnText(int column) const;
    // The column's bytes, valid until the next step; size receives their count.
    const unsigned char* columnBlob(int column, std::size_t& size) const;

private:
    SqliteDatabase& owner;
    sqlite3_stmt* statement = nullptr;
};
