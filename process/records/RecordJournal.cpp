/*
 * Turns Records into byte entries on the caller's thread and writes them to SQLite on a second
 * one. put encodes an entry and adds it to pending under the mutex; run swaps pending with batch
 * at a deadline, a flush or a stop, and write decodes the batch into one transaction. A failed
 * batch sets failure, after which run drops what it takes, and flush and close throw that text.
 * The database and its statements are used by the second thread alone from its start until stop
 * has joined it, so no lock covers them.
 */
#include "process/records/RecordJournal.h"

#include "process/PointSource.h"
#include "process/records/RecordJournalRecovery.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace {

// The bytes of a point in the journal: its number as 4 bytes, then x and y as the 8 bytes of
// their IEEE 754 doubles, each least significant byte first.
constexpr std::size_t pointBytes = 20;

// Shifting gives the same bytes whatever the machine's own byte order: 300 in two bytes is written
// as 44, then 1.
void putUnsigned(unsigned char* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The bit pattern is copied unchanged, so the reader gets back exactly the same double; converting
// the value to an integer would lose its fraction.
void putDouble(unsigned char* at, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putUnsigned(at, bits, 8);
}

// The key (series, idx) is what lets write replace a Record by inserting at its index again. The
// version set at the end has to equal RecordJournal::schemaVersion, which checkForm compares it
// with.
const char* const schema = "CREATE TABLE journal(project TEXT NOT NULL);"
                           "CREATE TABLE series(id INTEGER PRIMARY KEY, first_stamp TEXT NOT NULL);"
                           "CREATE TABLE records(series INTEGER NOT NULL, idx INTEGER NOT NULL, "
                           "stamp TEXT NOT NULL, points BLOB NOT NULL, PRIMARY KEY(series, idx)) "
                           "WITHOUT ROWID;"
                           "PRAGMA user_version = 1;";

} // namespace

RecordJournal::RecordJournal(const std::filesystem::path& file, const std::string& projectFile,
                             const std::string& run) {
    // Checked before the file is looked at, so that a refused run leaves neither a directory nor a
    // journal behind.
    if (run.size() > RecordJournalRecovery::maxRunSize)
        throw std::invalid_argument("RecordJournal - Run out of range");
    const std::string project = projectName(projectFile);
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        // Read alone first: a journal that is not this project's must not even be recovered
        // into its main file by a connection that may write.
        if (RecordJournalRecovery::projectOf(file) != project)
            throw std::runtime_error("RecordJournal - Journal of another project");
        database = std::make_unique<SqliteDatabase>(file.string(), SQLITE_OPEN_READWRITE);
        database->execute("PRAGMA journal_mode = WAL");
        // With ids up to 5 stored, the next series gets 6; an empty table makes max NULL, which
        // coalesce turns into 0, so the first id is 1.
        nextSeries = database->queryInteger("SELECT coalesce(max(id), 0) + 1 FROM series");
    } else {
        if (!file.parent_path().empty())
            std::filesystem::create_directories(file.parent_path());
        database = std::make_unique<SqliteDatabase>(file.string(),
                                                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // SQLite cannot enter WAL mode inside a transaction, so this comes before BEGIN.
        database->execute("PRAGMA journal_mode = WAL");
        database->execute("BEGIN");
        database->execute(schema);
        SqliteDatabase::Statement name(*database, "INSERT INTO journal(project) VALUES(?)");
        name.bindText(1, project.data(), project.size());
        name.step();
        // In the same transaction as the schema: a journal holds its run from its start.
        if (!run.empty()) {
            database->execute("CREATE TABLE run(description TEXT NOT NULL)");
            SqliteDatabase::Statement description(*database,
                                                  "INSERT INTO run(description) VALUES(?)");
            description.bindText(1, run.data(), run.size());
            description.step();
        }
        database->execute("COMMIT");
    }
    // Every commit is synced to the disk: what was committed survives a power failure too.
    database->execute("PRAGMA synchronous = FULL");
    insertSeries = std::make_unique<SqliteDatabase::Statement>(
        *database, "INSERT INTO series(id, first_stamp) VALUES(?, ?)");
    insertRecord = std::make_unique<SqliteDatabase::Statement>(
        *database, "INSERT OR REPLACE INTO records(series, idx, stamp, points) VALUES(?, ?, ?, ?)");
    points.reserve(PointSource::maxPoints);
    entry.reserve(4 + 255 + PointSource::maxPoints * pointBytes);
    // A second of Records of a few points each before the buffers grow.
    pending.reserve(64 * 1024);
    batch.reserve(64 * 1024);
    // Started last, since run uses the members set up above, and an exception thrown earlier then
    // leaves no running thread behind.
    thread = std::thread(&RecordJournal::run, this);
}

RecordJournal::~RecordJournal() {
    stop();
}

// Sends the same entry as finishSeries. A series row is inserted only with the first Record that
// follows, so both calls in a row leave no empty series.
void RecordJournal::startSeries() {
    put(endOfSeries, nullptr);
}

void RecordJournal::append(const Record& record) {
    put(newRecord, &record);
}

void RecordJournal::replaceNewest(const Record& record) {
    put(newestRecord, &record);
}

void RecordJournal::finishSeries() {
    put(endOfSeries, nullptr);
}

void RecordJournal::put(Kind kind, const Record* record) {
    // Encoded before the lock is taken, so that the journal's thread waits for a copy alone.
    entry.clear();
    entry.push_back(kind);
    if (record) {
        const std::string& stamp = record->getTimeStamp();
        // The length is stored in a single byte, so a longer stamp is cut at 255.
        const std::size_t stampSize = std::min<std::size_t>(stamp.size(), 255);
        entry.push_back(static_cast<unsigned char>(stampSize));
        entry.insert(entry.end(), stamp.begin(), stamp.begin() + stampSize);
        record->getPoints(points);
        const std::size_t count = std::min<std::size_t>(points.size(), PointSource::maxPoints);
        const std::size_t at = entry.size();
        // Grown once to its full size, so that the pointers taken below stay valid. A stamp of 22
        // characters with two points makes 1 + 1 + 22 + 2 + 2 * 20 = 66 bytes.
        entry.resize(at + 2 + count * pointBytes);
        putUnsigned(&entry[at], count, 2);
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char* point = &entry[at + 2 + i * pointBytes];
            putUnsigned(point, points[i].number, 4);
            putDouble(point + 4, points[i].position.getX());
            putDouble(point + 12, points[i].position.getY());
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The thread is not woken here: the entry waits for its next deadline, or for a flush or stop.
    pending.insert(pending.end(), entry.begin(), entry.end());
}

void RecordJournal::flush() {
    std::unique_lock<std::mutex> lock(mutex);
    const std::uint64_t ticket = ++flushRequested;
    wake.notify_one();
    // With flushDone at 2 and ticket 3, this waits for the round that sets flushDone to 3 or more.
    // After close there is no thread to answer, and the second condition ends the wait at once.
    committed.wait(lock, [&] { return flushDone >= ticket || !thread.joinable(); });
    if (!failure.empty())
        throw std::runtime_error(failure);
}

void RecordJournal::close() {
    stop();
    if (!failure.empty())
        throw std::runtime_error(failure);
}

// The flag is set under the mutex so that the thread cannot miss it between testing its condition
// and going to sleep. A second call, as from the destructor after close, finds nothing to join and
// nothing to release.
void RecordJournal::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    if (thread.joinable())
        thread.join();
    // The statements are prepared on the connection, so they have to go before it.
    insertRecord.reset();
    insertSeries.reset();
    // The last connection's close folds the write-ahead log into the main file.
    database.reset();
}

void RecordJournal::run() {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(commitPeriodMs);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait_until(lock, deadline, [&] { return stopping || flushRequested != flushDone; });
        // Read under the same lock as the swap, so that everything appended before a flush took
        // its ticket, or before stop set the flag, is in this batch.
        const bool last = stopping;
        const std::uint64_t ticket = flushRequested;
        // pending gets the emptied batch with its capacity, so the two buffers change places
        // instead of being allocated anew.
        batch.swap(pending);
        lock.unlock();
        if (!batch.empty()) {
            try {
                // Only this thread sets failure, so it can read it without the lock.
                if (failure.empty())
                    write(batch);
            } catch (const std::exception& error) {
                // Reported by the next flush or close; the journal takes nothing more.
                std::lock_guard<std::mutex> failed(mutex);
                failure = error.what();
            }
            batch.clear();
        }
        deadline = Clock::now() + std::chrono::milliseconds(commitPeriodMs);
        lock.lock();
        // A flush requested during the write has a higher ticket than this one, so flushRequested
        // still differs and the next wait ends at once for another round.
        flushDone = ticket;
        committed.notify_all();
        if (last)
            return;
    }
}

void RecordJournal::write(const std::vector<unsigned char>& entries) {
    database->execute("BEGIN");
    try {
        std::size_t at = 0;
        while (at < entries.size()) {
            const Kind kind = static_cast<Kind>(entries[at++]);
            if (kind == endOfSeries) {
                inSeries = false;
                continue;
            }
            const std::size_t stampSize = entries[at++];
            const char* stamp = reinterpret_cast<const char*>(&entries[at]);
            at += stampSize;
            const std::size_t count = entries[at] | (entries[at + 1] << 8);
            const unsigned char* pointData = &entries[at + 2];
            at += 2 + count * pointBytes;
            // A replacement with no series in progress is treated as a new Record and starts a
            // series.
            const bool replaces = kind == newestRecord && inSeries && nextIndex > 0;
            if (!inSeries) {
                series = nextSeries++;
                nextIndex = 0;
                inSeries = true;
                insertSeries->bind(1, series);
                insertSeries->bindText(2, stamp, stampSize);
                insertSeries->step();
                insertSeries->reset();
            }
            insertRecord->bind(1, series);
            // After three Records nextIndex is 3: a replacement goes to index 2 and leaves
            // nextIndex at 3, while a new Record takes index 3 and moves it to 4.
            insertRecord->bind(2, replaces ? nextIndex - 1 : nextIndex);
            insertRecord->bindText(3, stamp, stampSize);
            insertRecord->bindBlob(4, pointData, count * pointBytes);
            insertRecord->step();
            insertRecord->reset();
            if (!replaces)
                ++nextIndex;
        }
        database->execute("COMMIT");
    } catch (...) {
        insertRecord->reset();
        insertSeries->reset();
        // Called directly with its result ignored, so that a rollback that fails does not hide the
        // exception being passed on.
        sqlite3_exec(database->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::filesystem::path RecordJournal::pathFor(const std::string& projectFile) {
    if (projectFile.empty())
        return dataDirectory() / "unnamed.journal";
    return std::filesystem::path(projectFile + ".journal");
}

std::filesystem::path RecordJournal::dataDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && std::filesystem::path(data).is_absolute())
        return std::filesystem::path(data) / "odrel";
    const char* home = std::getenv("HOME");
    if (home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / ".local" / "share" / "odrel";
    throw std::runtime_error("RecordJournal - No data directory");
}

std::string RecordJournal::projectName(const std::string& projectFile) {
    if (projectFile.empty())
        return std::string();
    // Works on the text of the path: "/data/a/../p" becomes "/data/p", but symbolic links are not
    // resolved, so a project reached through a link has another name.
    return std::filesystem::absolute(projectFile).lexically_normal().string();
}

void RecordJournal::retire(const std::filesystem::path& file) {
    bool remains = false;
    for (const char* suffix : {"-wal", "-shm", ""}) {
        const std::filesystem::path path = file.string() + suffix;
        std::error_code error;
        std::filesystem::remove(path, error);
        // A file that was not there is no error for remove. The loop goes on after a failure, so
        // the other files are still tried before the exception.
        if (error || std::filesystem::exists(std::filesystem::symlink_status(path)))
            remains = true;
    }
    if (remains)
        throw std::runtime_error("RecordJournal - Cannot retire journal");
}
