/*
 * Writes series of records to a journal file, reads them back through RecordJournalRecovery and
 * compares them with what went in, for intact, reopened, foreign, altered and damaged journals.
 * The fixture gives a test its own temporary directory and derives the project and journal paths
 * from it. The usual path is writeJournal, then expectRecovered or a direct read, which yields an
 * empty optional where the project has no journal and throws where the journal cannot be accepted.
 * The altered cases change a good journal with SQL, the damaged ones work on the bytes of the
 * file, and both check that a refusal leaves it unchanged.
 */
#include "process/records/RecordJournal.h"
#include "process/records/RecordJournalRecovery.h"
#include "process/records/SqliteDatabase.h"

#include "RecordJournalTesting.h"
#include "TempDirectory.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using RecordJournalTesting::expectIdentical;
using RecordJournalTesting::recordAt;
using Series = RecordJournalRecovery::Series;

namespace {

Record recordOf(const char* stamp, std::vector<FollowedPoint> points) {
    return Record(points, boost::posix_time::from_iso_string(stamp));
}

class RecordJournalTest : public testing::Test {
protected:
    // Declared first because project and file are initialised from it, in order of declaration.
    TempDirectory directory{"odrel-journal"};
    const std::string project = directory.path("set-up.xml");
    const std::filesystem::path file = RecordJournal::pathFor(project);

    // A journal of three series: two of sub-second stamps and several points, one of one point.
    std::vector<Series> written() const {
        // The smallest positive double, together with -0.0, 1.0 / 3 and 1e300, would show a loss
        // of sign, precision or range on the way through the file.
        const double tiny = std::numeric_limits<double>::denorm_min();
        return {
            {recordOf("20240309T140327.000001", {{1, Point2D(1.0 / 3, -0.0), false}}),
             recordOf("20240309T140327.040000",
                      {{1, Point2D(1e300, tiny), false}, {4, Point2D(0.1, 0.2), false}}),
             recordOf("20240309T140328", {{2, Point2D(-7.25, 1e-17), false},
                                          {65535, Point2D(12345.678901234, 3.0), false}})},
            {recordOf("20240309T140330.999999", {}), recordAt(1), recordAt(2), recordAt(7)},
            {recordOf("20240309T150000", {{1, Point2D(5, 6), false}})},
        };
    }

    // Marks the bounds of each series explicitly. append alone would also begin a series, but
    // would run the records of several together.
    void writeJournal(const std::vector<Series>& seriesList) const {
        RecordJournal journal(file, project);
        for (const Series& series : seriesList) {
            journal.startSeries();
            for (const Record& record : series)
                journal.append(record);
            journal.finishSeries();
        }
        journal.close();
    }

    // A failed ASSERT ends only this helper, not the test that called it. Sizes are checked before
    // the loops index the recovered series.
    void expectRecovered(const std::vector<Series>& expected) const {
        const std::optional<RecordJournalRecovery> recovery =
            RecordJournalRecovery::read(file, project);
        ASSERT_TRUE(recovery);
        ASSERT_EQ(expected.size(), recovery->getSeries().size());
        for (std::size_t s = 0; s < expected.size(); ++s) {
            ASSERT_EQ(expected[s].size(), recovery->getSeries()[s].size()) << "series " << s;
            for (std::size_t i = 0; i < expected[s].size(); ++i)
                expectIdentical(expected[s][i], recovery->getSeries()[s][i]);
        }
    }

    // Runs sql on the journal behind the program's back.
    void tamper(const char* sql) const {
        // Opened without SQLITE_OPEN_CREATE, so the journal must already exist. The connection
        // lasts only for this call.
        SqliteDatabase database(file.string(), SQLITE_OPEN_READWRITE);
        database.execute(sql);
    }
};

TEST_F(RecordJournalTest, RecoversWhatWasAppendedBitForBit) {
    const std::vector<Series> series = written();
    writeJournal(series);
    expectRecovered(series);
    const std::optional<RecordJournalRecovery> recovery =
        RecordJournalRecovery::read(file, project);
    ASSERT_TRUE(recovery);
    // 3 + 4 + 1 = 8 records; the newest stamp is that of the single record in the last series.
    EXPECT_EQ(8u, recovery->getRecordCount());
    EXPECT_EQ("20240309T150000", recovery->getNewestStamp());
}

TEST_F(RecordJournalTest, AnOpenJournalHoldsWhatWasFlushedAndTakesMoreSeriesWhenOpenedAgain) {
    std::vector<Series> series = written();
    writeJournal({series[0]});
    {
        RecordJournal journal(file, project);
        journal.startSeries();
        for (const Record& record : series[1])
            journal.append(record);
        // Without it the records just appended need not be visible yet to another connection.
        journal.flush();
        // A second connection reads it while the journal is still open.
        expectRecovered({series[0], series[1]});
        journal.finishSeries();
        // No startSeries here: after finishSeries the next append opens a new series by itself,
        // and leaving the scope without close must still store it.
        journal.append(series[2][0]);
    }
    expectRecovered(series);
}

TEST_F(RecordJournalTest, ANewJournalKeepsItsRunAndAnExistingOneKeepsTheRunItHolds) {
    const std::vector<Series> series = written();
    {
        RecordJournal journal(file, project, "video /a.avi\npoints 1,2@0");
        journal.append(series[0][0]);
    }
    {
        RecordJournal journal(file, project, "another run");
        journal.append(series[0][1]);
    }
    std::optional<RecordJournalRecovery> recovery = RecordJournalRecovery::read(file, project);
    ASSERT_TRUE(recovery);
    EXPECT_EQ("video /a.avi\npoints 1,2@0", recovery->getRun());
    // After retire the path is free, so writeJournal creates a new journal, whose run is empty
    // because it passes none.
    RecordJournal::retire(file);
    writeJournal(series);
    recovery = RecordJournalRecovery::read(file, project);
    ASSERT_TRUE(recovery);
    EXPECT_EQ("", recovery->getRun());
    // An overlong description is the caller's error when opening, hence invalid_argument; the same
    // length found in a file is a runtime_error, as in the run_long case below.
    EXPECT_THROW(RecordJournal(directory.path("long.journal"), project, std::string(65537, 'x')),
                 std::invalid_argument);
}

TEST_F(RecordJournalTest, ReplaceNewestChangesTheNewestRecordOfTheSeriesAlone) {
    const Record first = recordOf("20240309T140327", {{1, Point2D(1, 2), false}});
    const Record second = recordOf("20240309T140327.5", {{1, Point2D(3, 4), false}});
    const Record corrected =
        recordOf("20240309T140327.5", {{1, Point2D(3, 4), false}, {2, Point2D(9, 9), false}});
    {
        RecordJournal journal(file, project);
        journal.startSeries();
        // With the series still empty there is nothing to replace, so the record is added as its
        // first.
        journal.replaceNewest(first);
        journal.append(second);
        journal.replaceNewest(corrected);
    }
    expectRecovered({{first, corrected}});
}

TEST_F(RecordJournalTest, AJournalOfAnUnnamedProjectLivesInTheDataDirectory) {
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the string that getenv returned.
    const std::string kept = previous ? previous : "";
    setenv("XDG_DATA_HOME", directory.path("data").c_str(), 1);
    const std::filesystem::path unnamed = RecordJournal::pathFor("");
    setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    const std::filesystem::path fallback = RecordJournal::dataDirectory();
    // Put back before the first ASSERT, since a fatal failure would otherwise leave the changed
    // variable to later tests in this process.
    if (previous)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(std::filesystem::path(directory.path("data")) / "odrel" / "unnamed.journal", unnamed);
    EXPECT_EQ(std::filesystem::path(std::getenv("HOME")) / ".local/share/odrel", fallback);
    EXPECT_EQ(project + ".journal", file.string());

    const Series series = {recordAt(1), recordAt(2)};
    {
        RecordJournal journal(unnamed, "");
        for (const Record& record : series)
            journal.append(record);
    }
    const std::optional<RecordJournalRecovery> recovery = RecordJournalRecovery::read(unnamed, "");
    ASSERT_TRUE(recovery);
    ASSERT_EQ(1u, recovery->getSeries().size());
    expectIdentical(series[1], recovery->getSeries()[0][1]);
    // The unnamed project's journal is no named project's.
    EXPECT_FALSE(RecordJournalRecovery::read(unnamed, project));
}

TEST_F(RecordJournalTest, AJournalOfAnotherProjectIsIgnoredAndLeftAsItIs) {
    writeJournal(written());
    const std::string before = directory.read(file.filename().string());
    EXPECT_FALSE(RecordJournalRecovery::read(file, directory.path("other.xml")));
    EXPECT_FALSE(RecordJournalRecovery::read(file, ""));
    try {
        RecordJournal journal(file, directory.path("other.xml"));
        FAIL() << "a journal of another project was opened";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ("RecordJournal - Journal of another project", error.what());
    }
    EXPECT_EQ(before, directory.read(file.filename().string()));
    EXPECT_EQ("", directory.read(file.filename().string() + "-wal"));
    // The same project under another spelling of its path is the same project.
    EXPECT_TRUE(RecordJournalRecovery::read(file, directory.path("./sub/../set-up.xml")));
}

// A missing journal gives an empty optional rather than an exception, unlike a file that exists
// but is empty.
TEST_F(RecordJournalTest, NoJournalIsNothingToRecover) {
    EXPECT_FALSE(RecordJournalRecovery::read(file, project));
}

TEST_F(RecordJournalTest, RetireRemovesTheJournalAndItsLogs) {
    writeJournal(written());
    // Placed by hand, as SQLite normally deletes its own log and index files when the last
    // connection closes.
    directory.write(file.filename().string() + "-wal", "log");
    directory.write(file.filename().string() + "-shm", "index");
    directory.write("set-up.xml", "project");
    RecordJournal::retire(file);
    EXPECT_EQ(std::set<std::string>{"set-up.xml"}, directory.entries());
    // Nothing to retire is no failure.
    RecordJournal::retire(file);
    EXPECT_FALSE(RecordJournalRecovery::read(file, project));
}

TEST_F(RecordJournalTest, TellsWhetherTheJournalHoldsRecordsTheProjectDoesNot) {
    const std::vector<Series> series = written();
    writeJournal(series);
    const std::optional<RecordJournalRecovery> recovery =
        RecordJournalRecovery::read(file, project);
    ASSERT_TRUE(recovery);
    // From the four records of series[1], shorter keeps three and longer has five.
    const Series shorter(series[1].begin(), series[1].end() - 1);
    Series longer = series[1];
    longer.push_back(recordAt(9));
    struct Case {
        const char* name;
        std::vector<Series> project;
        // The answer expected of holdsMoreThan. A longer saved series still covers the journal's,
        // the order of the saved list does not matter, and series[2], with its single record, is
        // left out of account.
        bool more;
    };
    const Case cases[] = {
        {"nothing saved", {}, true},
        {"everything saved", {series[0], series[1]}, false},
        {"saved in another order, longer", {longer, series[0]}, false},
        {"the series of one Record is never kept", {series[0], series[1], series[2]}, false},
        {"one series missing", {series[0]}, true},
        {"one series shorter", {series[0], shorter}, true},
        {"one saved series does not cover two", {series[0]}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.more, recovery->holdsMoreThan(c.project)) << c.name;
}

// Both series begin at the same stamp, and a is the start of b. If a simply took b, the first one
// saved, as its cover, only the two-record a would remain for the four-record b, and the first
// result would wrongly be true. With b alone saved, one saved series cannot cover both.
TEST_F(RecordJournalTest, TwoSeriesOfOneFirstStampTakeTwoSavedSeries) {
    const Series a = {recordAt(0), recordAt(1)};
    const Series b = {recordAt(0), recordAt(1), recordAt(2), recordAt(3)};
    writeJournal({a, b});
    const std::optional<RecordJournalRecovery> recovery =
        RecordJournalRecovery::read(file, project);
    ASSERT_TRUE(recovery);
    EXPECT_FALSE(recovery->holdsMoreThan({b, a}));
    EXPECT_TRUE(recovery->holdsMoreThan({b}));
}

struct Hostile {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Run on the journal of written(); a WHERE on idx alone reaches that index in each series that
    // has it.
    const char* sql;
    // Compared as a whole, so a reworded message in the reader needs a change here too.
    const char* error;
};

// WithParamInterface rather than TestWithParam, because RecordJournalTest already brings
// testing::Test and a second copy of that base would be ambiguous.
class RecordJournalHostileTest : public RecordJournalTest,
                                 public testing::WithParamInterface<Hostile> {};

TEST_P(RecordJournalHostileTest, RefusesAValueOutOfItsBoundsAndLeavesTheJournal) {
    writeJournal(written());
    tamper(GetParam().sql);
    // Read after tampering, so that the comparison covers only what the refused read does.
    const std::string before = directory.read(file.filename().string());
    try {
        RecordJournalRecovery::read(file, project);
        FAIL() << "the journal was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(GetParam().error, error.what());
    }
    EXPECT_EQ(before, directory.read(file.filename().string()));
}

// A point takes 20 bytes: a four-byte number, then two eight-byte doubles, low byte first. So 19
// bytes are no whole point, and X'70110100' reads as 0x00011170, which is 70000 and above the
// 65535 that written() stores. The position cases put NaN into the first double and negative
// infinity into the second. A stamp must have the exact form it is written in:
// '20240309T140328.000000' names the same time as '20240309T140328' and is refused all the same.
// Other cases break the agreement between the tables, such as a series without records.
const Hostile hostile[] = {
    {"points_65", "UPDATE records SET points = zeroblob(65 * 20) WHERE idx = 0",
     "RecordJournal - Points out of range"},
    {"points_not_whole", "UPDATE records SET points = zeroblob(19) WHERE idx = 0",
     "RecordJournal - Points out of range"},
    {"points_text", "UPDATE records SET points = 'P1' WHERE idx = 0",
     "RecordJournal - Points out of range"},
    {"number_0", "UPDATE records SET points = zeroblob(20) WHERE idx = 0",
     "RecordJournal - Number out of range"},
    {"number_70000",
     "UPDATE records SET points = CAST(X'70110100' || zeroblob(16) AS BLOB) WHERE idx = 0",
     "RecordJournal - Number out of range"},
    {"numbers_not_increasing",
     "UPDATE records SET points = CAST(X'02000000' || zeroblob(16) || X'01000000' || "
     "zeroblob(16) AS BLOB) WHERE idx = 0",
     "RecordJournal - Number out of range"},
    {"position_nan",
     "UPDATE records SET points = CAST(X'01000000' || X'000000000000F87F' || zeroblob(8) "
     "AS BLOB) WHERE idx = 0",
     "RecordJournal - Position out of range"},
    {"position_infinite",
     "UPDATE records SET points = CAST(X'01000000' || zeroblob(8) || X'000000000000F0FF' "
     "AS BLOB) WHERE idx = 0",
     "RecordJournal - Position out of range"},
    {"stamp_garbage", "UPDATE records SET stamp = '2024-03-09 14:03' WHERE idx = 1",
     "RecordJournal - TimeStamp out of range"},
    {"stamp_not_as_written", "UPDATE records SET stamp = '20240309T140328.000000' WHERE idx = 2",
     "RecordJournal - TimeStamp out of range"},
    {"stamp_long", "UPDATE records SET stamp = '20240309T140328' || zeroblob(100000) WHERE idx = 2",
     "RecordJournal - TimeStamp out of range"},
    {"index_gap", "UPDATE records SET idx = 5 WHERE idx = 1 AND series = 1",
     "RecordJournal - Index out of range"},
    {"index_negative", "UPDATE records SET idx = -1 WHERE idx = 0 AND series = 1",
     "RecordJournal - Index out of range"},
    {"series_without_records", "INSERT INTO series VALUES(99, '20240309T140327')",
     "RecordJournal - Series out of range"},
    {"records_of_no_series", "INSERT INTO records VALUES(77, 0, '20240309T140327', X'')",
     "RecordJournal - Series out of range"},
    {"first_stamp_not_the_first", "UPDATE series SET first_stamp = '20240309T140328' WHERE id = 1",
     "RecordJournal - Series out of range"},
    {"two_projects", "INSERT INTO journal VALUES('/elsewhere.xml')",
     "RecordJournal - Project out of range"},
    {"project_not_text", "UPDATE journal SET project = X'2F612E786D6C'",
     "RecordJournal - Project out of range"},
    {"run_long",
     "CREATE TABLE run(description TEXT NOT NULL); INSERT INTO run VALUES(CAST(zeroblob(65537) "
     "AS TEXT))",
     "RecordJournal - Run out of range"},
    {"two_runs",
     "CREATE TABLE run(description TEXT NOT NULL); INSERT INTO run VALUES('a'); INSERT INTO "
     "run VALUES('b')",
     "RecordJournal - Run out of range"},
    {"run_not_text", "CREATE TABLE run(description TEXT NOT NULL); INSERT INTO run VALUES(X'2F61')",
     "RecordJournal - Run out of range"},
    {"version_2", "PRAGMA user_version = 2", "RecordJournal - Journal version not supported"},
    {"no_series_table", "DROP TABLE series", "RecordJournal - Not a journal"},
};

INSTANTIATE_TEST_SUITE_P(Values, RecordJournalHostileTest, testing::ValuesIn(hostile),
                         [](const testing::TestParamInfo<Hostile>& info) {
                             return std::string(info.param.name);
                         });

class RecordJournalDamagedTest : public RecordJournalTest {
protected:
    // Reading and opening for writing both refuse the journal with error, and it stays byte
    // for byte as it was. SQLite may put an empty log and its index beside a file whose header
    // says it is in WAL mode; they hold nothing.
    void expectRefused(const std::string& error) {
        const std::string before = directory.read(file.filename().string());
        try {
            RecordJournalRecovery::read(file, project);
            FAIL() << "the journal was read";
        } catch (const std::runtime_error& refused) {
            EXPECT_EQ(error, refused.what());
        }
        // Opening for writing must fail with the same message as reading, so that a damaged
        // journal is not continued.
        try {
            RecordJournal journal(file, project);
            FAIL() << "the journal was opened";
        } catch (const std::runtime_error& refused) {
            EXPECT_EQ(error, refused.what());
        }
        EXPECT_EQ(before, directory.read(file.filename().string()));
        EXPECT_EQ("", directory.read(file.filename().string() + "-wal"));
    }

    // A journal of a few thousand Records, so that it spans many pages.
    void writeLarge() {
        RecordJournal journal(file, project);
        for (long i = 0; i < 3000; ++i)
            journal.append(recordAt(i));
    }
};

TEST_F(RecordJournalDamagedTest, AFileThatIsNoDatabaseIsRefused) {
    directory.write(file.filename().string(), "20240309T140327;1;2\n");
    expectRefused("SQLite - file is not a database");
}

// SQLite takes a file of no bytes as a valid empty database, so the refusal has to come from the
// journal's own check.
TEST_F(RecordJournalDamagedTest, AnEmptyDatabaseIsNoJournal) {
    directory.write(file.filename().string(), "");
    expectRefused("RecordJournal - Not a journal");
}

TEST_F(RecordJournalDamagedTest, ATornJournalIsRefused) {
    writeLarge();
    const std::string whole = directory.read(file.filename().string());
    ASSERT_GT(whole.size(), 8u * 4096);
    directory.write(file.filename().string(), whole.substr(0, whole.size() / 2));
    expectRefused("SQLite - database disk image is malformed");
}

TEST_F(RecordJournalDamagedTest, AJournalWithAPageOverwrittenIsRefused) {
    writeLarge();
    std::string bytes = directory.read(file.filename().string());
    // Guards the indexing below, which reaches up to byte 5 * 4096 - 1 = 20479 of the string.
    ASSERT_GT(bytes.size(), 8u * 4096);
    // The table pages after the schema's; the header and the first page stay good.
    for (std::size_t at = 3 * 4096; at < 5 * 4096; ++at)
        bytes[at] = static_cast<char>(at * 37);
    // Bytes 12288 to 20479 now hold a pattern that repeats every 256 bytes: 0, 37, 74 and so on.
    // With the header intact, the damage has to be found further in, and the message expected is
    // the journal's own, not SQLite's.
    directory.write(file.filename().string(), bytes);
    expectRefused("RecordJournal - Damaged journal");
}

} // namespace
