#pragma once

#include "process/records/Record.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What a journal (RecordJournal) holds, read back for a project whose program ended without
// saving it: the series with their Records as they were appended (stamps to the microsecond,
// positions bit for bit).
//
// A journal is outside input: it is read through a connection that cannot write, checked
// whole by SQLite first, and everything in it is bounded before it sizes anything. A damaged
// journal is refused with std::runtime_error and left as it is: "SQLite - " and the library's
// text when it is no database or cannot be read (for example "SQLite - file is not a
// database"), "RecordJournal - Not a journal" when it lacks the journal's tables,
// "RecordJournal - Journal version not supported" for another schema version,
// "RecordJournal - Damaged journal" when SQLite's check finds it torn, and "RecordJournal -
// <item> out of range" for a value outside its bounds: Count (more than maxSeries series or
// maxRecords Records), Project, Series (a series without Records, or Records of no series, or a
// first stamp that is not its first Record's), Index (not 0, 1, 2, ... in a series),
// TimeStamp (not a stamp as Record makes them), Points (more than PointSource::maxPoints, or
// not whole points), Number (not 1 to Record::maxNumber, or not increasing) and Position (not
// a finite number).
class RecordJournalRecovery {
public:
    using Series = std::vector<Record>;

    static constexpr std::size_t maxSeries = 1000000;
    // Records of a day at 500 Hz.
    static constexpr std::size_t maxRecords = 43200000;
    // The longest project path a journal may name.
    static constexpr std::size_t maxProjectSize = 4096;
    // The longest description of a run a journal may hold.
    static constexpr std::size_t maxRunSize = 65536;

    // The journal at file for the project file (as RecordJournal names it); none when there is
    // no journal at file or it is another project's. Throws as above for a damaged one.
    static std::optional<RecordJournalRecovery> read(const std::filesystem::path& file,
                                                     const std::string& projectFile);
    // The project name the journal at file holds, after the checks of its form above (but not
    // of its Records).
    static std::string projectOf(const std::filesystem::path& file);

    // The description of the run the journal was made for (its optional table run, which
    // RecordJournal writes when it is given one); "" when it holds none. More than maxRunSize
    // bytes, or more than one, is refused as "RecordJournal - Run out of range".
    const std::string& getRun() const { return run; }
    // The series, by the order they were started.
    const std::vector<Series>& getSeries() const { return series; }
    std::size_t getRecordCount() const { return recordCount; }
    // The latest stamp of all Records; "" when there is none.
    const std::string& getNewestStamp() const { return newestStamp; }
    // Whether the journal holds Records the project's series do not: a series of two Records
    // or more (a shorter one is never kept by a recording) for which the project holds no
    // series of the same first stamp with at least as many Records.
    bool holdsMoreThan(const std::vector<Series>& project) const;

private:
    RecordJournalRecovery() = default;

    std::vector<Series> series;
    std::size_t recordCount = 0;
    std::string newestStamp;
    std::string run;
};
