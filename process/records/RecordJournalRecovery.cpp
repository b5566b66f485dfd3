/*
 * Reads a journal back into series of Records, taking nothing from the file without checking it.
 * read opens it read-only, has checkForm verify the tables, version and project, and then walks
 * the Records in order, with makeRecord rebuilding each one from its stamp and bytes. A missing
 * journal or one of another project gives an empty result, while content that breaks a rule
 * throws, so a journal is recovered whole or not at all. holdsMoreThan then compares the recovered
 * series with those of a project.
 */
#include "process/records/RecordJournalRecovery.h"

#include "process/FollowedPoint.h"
#include "process/PointSource.h"
#include "process/records/RecordJournal.h"
#include "process/records/SqliteDatabase.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <system_error>

namespace {

// Has to equal the size RecordJournal writes: 4 bytes of number and 8 each for x and y.
constexpr std::size_t pointBytes = 20;

std::runtime_error outOfRange(const char* item) {
    return std::runtime_error(std::string("RecordJournal - ") + item + " out of range");
}

// The inverse of the journal's putUnsigned: the bytes 44, 1, 0, 0 give 44 + 256 = 300. Each byte
// is widened before the shift, since shifting an int by 32 or more is undefined.
std::uint64_t getUnsigned(const unsigned char* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return value;
}

double getDouble(const unsigned char* at) {
    const std::uint64_t bits = getUnsigned(at, 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The checks of the journal's form, on a connection that cannot write; returns the project.
std::string checkForm(SqliteDatabase& database) {
    // The first read of the file: SQLite refuses what is no database here.
    const std::int64_t version = database.queryInteger("PRAGMA user_version");
    const std::int64_t tables =
        database.queryInteger("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                              "name IN ('journal', 'series', 'records')");
    // Version 0 is what SQLite gives a database that never set one, so it counts as no journal
    // rather than as an unsupported version.
    if (version == 0 || tables != 3)
        throw std::runtime_error("RecordJournal - Not a journal");
    if (version != RecordJournal::schemaVersion)
        throw std::runtime_error("RecordJournal - Journal version not supported");
    {
        SqliteDatabase::Statement check(database, "PRAGMA quick_check");
        // quick_check answers with the single row "ok" when it finds nothing, otherwise with rows
        // that describe the problems.
        if (!check.step() || check.columnText(0) != "ok")
            throw std::runtime_error("RecordJournal - Damaged journal");
    }
    if (database.queryInteger("SELECT count(*) FROM journal") != 1)
        throw outOfRange("Project");
    SqliteDatabase::Statement project(database, "SELECT project FROM journal");
    project.step();
    // A TEXT column in SQLite can still hold a blob, so the declared type proves nothing. The size
    // is tested before the text is copied.
    if (project.columnType(0) != SQLITE_TEXT)
        throw outOfRange("Project");
    std::size_t size = 0;
    project.columnBlob(0, size);
    if (size > RecordJournalRecovery::maxProjectSize)
        throw outOfRange("Project");
    return project.columnText(0);
}

// The Record of the stamp and the points' bytes, built through Record's own constructor, so
// that it holds the stamp only when Record would have made that very text.
Record makeRecord(const std::string& stamp, const unsigned char* data, std::size_t size,
                  std::vector<FollowedPoint>& points) {
    // A Record's stamp has 15 characters, or 22 with a fraction.
    if (stamp.size() < 15 || stamp.size() > 26)
        throw outOfRange("TimeStamp");
    boost::posix_time::ptime time;
    try {
        time = boost::posix_time::from_iso_string(stamp);
    } catch (const std::exception&) {
        throw outOfRange("TimeStamp");
    }
    // A special value such as not-a-date-time stands for no moment, so no Record can be built from
    // it.
    if (time.is_special())
        throw outOfRange("TimeStamp");
    // 45 bytes leave a remainder of 5 and are refused. An empty blob passes and makes a Record
    // without points, as the loop below then does not run.
    if (size % pointBytes != 0 || size / pointBytes > PointSource::maxPoints)
        throw outOfRange("Points");
    points.clear();
    unsigned previous = 0;
    for (std::size_t at = 0; at < size; at += pointBytes) {
        const std::uint64_t number = getUnsigned(data + at, 4);
        // Numbers have to rise strictly, which also rules out repeats: 1, 3, 3 is refused at the
        // third point. The comparison with previous, 0 at first, needs no special case for the
        // first point.
        if (number == 0 || number > Record::maxNumber || number <= previous)
            throw outOfRange("Number");
        previous = static_cast<unsigned>(number);
        const double x = getDouble(data + at + 4);
        const double y = getDouble(data + at + 12);
        // Any 8 bytes form some double, NaN and the infinities included, so the values themselves
        // have to be tested.
        if (!std::isfinite(x) || !std::isfinite(y))
            throw outOfRange("Position");
        points.push_back({previous, Point2D(x, y), false});
    }
    Record record(points, time);
    if (record.getTimeStamp() != stamp)
        throw outOfRange("TimeStamp");
    return record;
}

} // namespace

// RecordJournal's constructor calls this before it opens an existing file for writing.
std::string RecordJournalRecovery::projectOf(const std::filesystem::path& file) {
    SqliteDatabase database(file.string(), SQLITE_OPEN_READONLY);
    return checkForm(database);
}

std::optional<RecordJournalRecovery> RecordJournalRecovery::read(const std::filesystem::path& file,
                                                                 const std::string& projectFile) {
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    SqliteDatabase database(file.string(), SQLITE_OPEN_READONLY);
    // One read transaction, so that a program still writing the journal cannot change what is
    // read between the counts and the Records.
    database.execute("BEGIN");
    // Both names have to come from projectName, so that a relative path given here matches the
    // absolute one that was stored.
    if (checkForm(database) != RecordJournal::projectName(projectFile))
        return std::nullopt;
    const std::int64_t seriesCount = database.queryInteger("SELECT count(*) FROM series");
    const std::int64_t records = database.queryInteger("SELECT count(*) FROM records");
    // Tested before the counts are used to reserve memory. The signs are tested as well, since a
    // negative count would turn into a huge unsigned one.
    if (seriesCount < 0 || static_cast<std::uint64_t>(seriesCount) > maxSeries || records < 0 ||
        static_cast<std::uint64_t>(records) > maxRecords)
        throw outOfRange("Count");

    RecordJournalRecovery recovery;
    // The table exists only in journals created with a run; without it recovery.run stays empty.
    if (database.queryInteger(
            "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'run'") == 1) {
        if (database.queryInteger("SELECT count(*) FROM run") > 1)
            throw outOfRange("Run");
        SqliteDatabase::Statement run(database, "SELECT description FROM run");
        if (run.step()) {
            std::size_t size = 0;
            run.columnBlob(0, size);
            if (run.columnType(0) != SQLITE_TEXT || size > maxRunSize)
                throw outOfRange("Run");
            recovery.run = run.columnText(0);
        }
    }
    recovery.series.reserve(static_cast<std::size_t>(seriesCount));
    std::vector<std::string> firstStamps;
    firstStamps.reserve(static_cast<std::size_t>(seriesCount));
    {
        SqliteDatabase::Statement list(database, "SELECT id, first_stamp FROM series ORDER BY id");
        while (list.step()) {
            if (list.columnType(0) != SQLITE_INTEGER || list.columnType(1) != SQLITE_TEXT)
                throw outOfRange("Series");
            firstStamps.push_back(list.columnText(1));
        }
    }
    // firstStamps is indexed below by a series' place in the order of ids, so it has to hold
    // exactly one stamp for each.
    if (firstStamps.size() != static_cast<std::size_t>(seriesCount))
        throw outOfRange("Count");

    // The Records by series, in the order of the series' ids: the join drops Records of no
    // series, which the count below then misses.
    SqliteDatabase::Statement rows(database,
                                   "SELECT s.id, r.idx, r.stamp, r.points FROM series s JOIN "
                                   "records r ON r.series = s.id ORDER BY s.id, r.idx");
    std::vector<FollowedPoint> points;
    points.reserve(PointSource::maxPoints);
    std::int64_t currentId = 0;
    bool any = false;
    boost::posix_time::ptime newest;
    while (rows.step()) {
        if (rows.columnType(1) != SQLITE_INTEGER)
            throw outOfRange("Index");
        if (rows.columnType(2) != SQLITE_TEXT)
            throw outOfRange("TimeStamp");
        if (rows.columnType(3) != SQLITE_BLOB)
            throw outOfRange("Points");
        const std::int64_t id = rows.columnInteger(0);
        // The rows come sorted by id, so a changed id means the next series. Ids need not be
        // consecutive: 1 and 4 become the series at places 0 and 1.
        if (!any || id != currentId) {
            if (recovery.series.size() == firstStamps.size())
                throw outOfRange("Series");
            recovery.series.emplace_back();
            currentId = id;
            any = true;
        }
        Series& series = recovery.series.back();
        // Indexes have to run from 0 without a gap: for 0, 1, 3 the third row finds two Records in
        // the series, and 3 is refused.
        if (rows.columnInteger(1) != static_cast<std::int64_t>(series.size()))
            throw outOfRange("Index");
        std::size_t size = 0;
        const unsigned char* data = rows.columnBlob(3, size);
        series.push_back(makeRecord(rows.columnText(2), data, size, points));
        // A series row without Records yields no row in the join, so the next series would land in
        // its place and be compared with the wrong stamp; this or the count at the end then
        // refuses the journal.
        if (series.size() == 1 &&
            series.front().getTimeStamp() != firstStamps[recovery.series.size() - 1])
            throw outOfRange("Series");
        const boost::posix_time::ptime time = series.back().getTime();
        // The newest Record is the one with the latest time across all series, not the last one
        // read. Of equal times the first read is kept.
        if (recovery.recordCount == 0 || time > newest) {
            newest = time;
            recovery.newestStamp = series.back().getTimeStamp();
        }
        ++recovery.recordCount;
    }
    // With 10 Records counted and one of them naming an unknown series, the join yields 9, and the
    // journal is refused instead of losing that Record silently.
    if (recovery.series.size() != firstStamps.size() ||
        recovery.recordCount != static_cast<std::size_t>(records))
        throw outOfRange("Series");
    database.execute("COMMIT");
    return recovery;
}

// Compares only lengths and first stamps, not the points. With held series of 5 and 3 Records of
// one first stamp, project series of 6 and 4 cover both and the answer is false; a single project
// series of 8 is used up by the 5, so the 3 finds none and the answer is true.
bool RecordJournalRecovery::holdsMoreThan(const std::vector<Series>& project) const {
    // The longest series first, each taking the shortest project series that covers it: a
    // shorter series of the same first stamp then still finds one of the rest.
    std::vector<std::size_t> order(series.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return series[a].size() > series[b].size();
    });
    std::vector<bool> used(project.size(), false);
    for (std::size_t index : order) {
        const Series& held = series[index];
        // A series of a single Record is not counted as something the project lacks. Past this
        // test a project series long enough has at least two Records, so front() below has one to
        // return.
        if (held.size() < 2)
            continue;
        std::size_t best = project.size();
        for (std::size_t i = 0; i < project.size(); ++i)
            if (!used[i] && project[i].size() >= held.size() &&
                project[i].front().getTimeStamp() == held.front().getTimeStamp() &&
                (best == project.size() || project[i].size() < project[best].size()))
                best = i;
        // best still at project.size() means that no unused series fitted.
        if (best == project.size())
            return true;
        used[best] = true;
    }
    return false;
}
