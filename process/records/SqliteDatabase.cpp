/*
 * Wraps an SQLite connection and its prepared statements so that result codes become exceptions
 * and handles are released by destructors. A Statement keeps a reference to its connection and
 * passes the codes of preparing, binding and stepping through the connection's check. A caller
 * binds values, steps until false while reading columns after each true, then resets before
 * binding again.
 */
#include "process/records/SqliteDatabase.h"

#include <sqlite3.h>

#include <stdexcept>

SqliteDatabase::SqliteDatabase(const std::string& file, int flags) {
    const int result = sqlite3_open_v2(file.c_str(), &database, flags, nullptr);
    if (result != SQLITE_OK) {
        // The library hands out a connection even when opening fails; it must be closed.
        sqlite3_close(database);
        // The destructor does not run for an object whose constructor throws, so the connection
        // has to be closed here.
        database = nullptr;
        throw std::runtime_error(std::string("SQLite - ") + sqlite3_errstr(result));
    }
    // Extended codes tell a torn or damaged file apart from other failures.
    sqlite3_extended_result_codes(database, 1);
}

SqliteDatabase::~SqliteDatabase() {
    // Statements must be destroyed before their connection: sqlite3_close refuses with SQLITE_BUSY
    // while one is not finalised.
    sqlite3_close(database);
}

void SqliteDatabase::check(int result) const {
    if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE)
        return;
    throw std::runtime_error(std::string("SQLite - ") + sqlite3_errstr(result));
}

void SqliteDatabase::execute(const char* sql) {
    check(sqlite3_exec(database, sql, nullptr, nullptr, nullptr));
}

std::int64_t SqliteDatabase::queryInteger(const char* sql) {
    Statement query(*this, sql);
    // Only the first row is read; a NULL there also gives 0.
    return query.step() ? query.columnInteger(0) : 0;
}

SqliteDatabase::Statement::Statement(SqliteDatabase& database, const char* sql) : owner(database) {
    // The length -1 reads sql up to its terminating zero, and only its first statement is
    // compiled. On failure the library leaves the statement null, so a throw here leaks nothing.
    owner.check(sqlite3_prepare_v2(owner.handle(), sql, -1, &statement, nullptr));
}

SqliteDatabase::Statement::~Statement() {
    sqlite3_finalize(statement);
}

void SqliteDatabase::Statement::bind(int index, std::int64_t value) {
    owner.check(sqlite3_bind_int64(statement, index, value));
}

void SqliteDatabase::Statement::bindText(int index, const char* text, std::size_t size) {
    owner.check(sqlite3_bind_text64(statement, index, text, size, SQLITE_STATIC, SQLITE_UTF8));
}

void SqliteDatabase::Statement::bindBlob(int index, const void* data, std::size_t size) {
    // A blob of no bytes with a null pointer would be stored as NULL.
    static const unsigned char none = 0;
    owner.check(
        sqlite3_bind_blob64(statement, index, size == 0 ? &none : data, size, SQLITE_STATIC));
}

bool SqliteDatabase::Statement::step() {
    const int result = sqlite3_step(statement);
    owner.check(result);
    return result == SQLITE_ROW;
}

void SqliteDatabase::Statement::reset() {
    // The result of reset repeats the last step's, which step has already reported.
    sqlite3_reset(statement);
    // Resetting alone keeps the bound values; clearing them makes a parameter not bound again NULL
    // instead of the previous run's value.
    sqlite3_clear_bindings(statement);
}

int SqliteDatabase::Statement::columnType(int column) const {
    return sqlite3_column_type(statement, column);
}

std::int64_t SqliteDatabase::Statement::columnInteger(int column) const {
    return sqlite3_column_int64(statement, column);
}

std::string SqliteDatabase::Statement::columnText(int column) const {
    const unsigned char* text = sqlite3_column_text(statement, column);
    // The size is asked for after the text, because fetching the text may convert the value and
    // change its byte count.
    const int size = sqlite3_column_bytes(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
}

const unsigned char* SqliteDatabase::Statement::columnBlob(int column, std::size_t& size) const {
    const void* data = sqlite3_column_blob(statement, column);
    // A NULL or an empty blob gives a null pointer and size 0.
    size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    return static_cast<const unsigned char*>(data);
}
