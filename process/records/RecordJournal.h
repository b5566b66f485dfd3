#pragma once

#include "process/FollowedPoint.h"
#include "process/records/Record.h"
#include "process/records/SqliteDatabase.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Keeps the Records of a project in a journal file while they are recorded, so that a crash of
// the program loses at most the last second of them (RecordJournalRecovery reads them back).
// The journal is an SQLite database in WAL mode (its format is in docs/design.md); it names the
// project it belongs to and holds the series, each with its first stamp, and their Records.
//
// append is cheap and never waits for the disk: it copies the Record's stamp and points into a
// buffer under a lock held for that copy alone, without an allocation once the buffer has grown
// to a second's Records. A thread of the journal's own takes the buffer at least every
// commitPeriod and commits it in one transaction, synced to the disk. close (and the
// destructor) commits everything appended.
//
// The calls come from one thread (the one that records); the journal's thread is its own
// business.
class RecordJournal {
public:
    // The version of the journal's schema (PRAGMA user_version).
    static constexpr int schemaVersion = 1;
    // The longest time between two commits of what was appended.
    static constexpr int commitPeriodMs = 200;

    // Opens the journal at file for the project file's Records (projectFile "" for a project
    // without a file yet), or creates it (with its directory) when there is none. A journal
    // already there takes further series after the ones it holds. A journal of another project
    // is left as it is and refused with std::runtime_error "RecordJournal - Journal of another
    // project"; a damaged one as RecordJournalRecovery::projectOf refuses it. A new journal
    // keeps run (nothing when empty) in its table run, for the program that records to tell
    // its own run again when it resumes it (RecordJournalRecovery::getRun); an existing journal
    // keeps what it holds. A run longer than RecordJournalRecovery::maxRunSize is refused with
    // std::invalid_argument "RecordJournal - Run out of range".
    RecordJournal(const std::filesystem::path& file, const std::string& projectFile,
                  const std::string& run = std::string());
    // Commits what was appended; a failure to do so is lost (close reports it).
    ~RecordJournal();
    RecordJournal(const RecordJournal&) = delete;
    RecordJournal& operator=(const RecordJournal&) = delete;

    // The next Record appended starts a new series; its stamp is the series' first stamp.
    void startSeries();
    // Appends the Record to the series in progress (starting one when none is).
    void append(const Record& record);
    // Puts the Record in place of the newest one of the series in progress (appends it when
    // the series holds none yet): for a Record changed after it was appended.
    void replaceNewest(const Record& record);
    // Ends the series in progress; the next Record appended starts a new one.
    void finishSeries();
    // Returns once everything appended so far is committed. Throws std::runtime_error with the
    // text of the failure when the journal could not be written (it then takes nothing more).
    void flush();
    // Commits everything appended and closes the journal; throws as flush does. Nothing may be
    // appended afterwards.
    void close();

    // Where the journal of the project file lives: "<project file>.journal" beside it, and for
    // a project without a file (projectFile "") "unnamed.journal" in the user's data directory.
    static std::filesystem::path pathFor(const std::string& projectFile);
    // The program's directory in the user's data directory: $XDG_DATA_HOME/odrel when that is
    // an absolute path, otherwise $HOME/.local/share/odrel. Throws std::runtime_error
    // "RecordJournal - No data directory" when neither is set to an absolute path.
    static std::filesystem::path dataDirectory();
    // The name of the project as the journal holds it: the file's absolute path, normalised;
    // "" for a project without a file.
    static std::string projectName(const std::string& projectFile);
    // Deletes the journal at file with its -wal and -shm files (for when a saved project holds
    // everything it holds). The journal must not be open. Throws std::runtime_error
    // "RecordJournal - Cannot retire journal" when one of them remains.
    static void retire(const std::filesystem::path& file);

private:
    // The buffer's entries: one byte of kind, then for a Record one byte of the stamp's length,
    // the stamp, two bytes of the point count and the points in the journal's own form.
    enum Kind : unsigned char { endOfSeries = 'E', newRecord = 'R', newestRecord = 'N' };

    void put(Kind kind, const Record* record);
    void run();
    // Writes the entries of batch in one transaction.
    void write(const std::vector<unsigned char>& batch);
    void stop();

    std::unique_ptr<SqliteDatabase> database;
    std::unique_ptr<SqliteDatabase::Statement> insertSeries;
    std::unique_ptr<SqliteDatabase::Statement> insertRecord;

    // The caller's copy of a Record's points, kept from Record to Record.
    std::vector<FollowedPoint> points;
    // The caller's encoding of one entry, before it goes into pending.
    std::vector<unsigned char> entry;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable committed;
    // Appended, not yet taken by the journal's thread; the thread's batch is swapped with it.
    std::vector<unsigned char> pending;
    bool stopping = false;
    std::uint64_t flushRequested = 0;
    std::uint64_t flushDone = 0;
    std::string failure;

    // The journal's thread's state.
    std::vector<unsigned char> batch;
    std::int64_t nextSeries = 1;
    std::int64_t series = 0;
    std::int64_t nextIndex = 0;
    bool inSeries = false;

    std::thread thread;
};
