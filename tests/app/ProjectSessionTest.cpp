/*
 * Tests how a ProjectSession tracks unsaved data, asks before it overwrites or drops something,
 * and keeps a journal of Records beside the project file. Every session here puts its questions to
 * answerQuestion, which notes the text in asked and plays back answers in order. A test therefore
 * queues its answers before the call and checks asked after it. The journal tests start from a
 * project already saved, then leave, recover, discard or damage the journal and check both the
 * session and the file on disk.
 */
#include "MessageCapture.h"
#include "TempDirectory.h"
#include "process/RecordJournalTesting.h"

#include "app/ProjectSession.h"
#include "process/records/RecordJournal.h"
#include "process/records/RecordJournalRecovery.h"
#include "process/records/Recording.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> asked;
std::vector<int> answers;
// Takes the next queued answer, or 0 when none is left, so a question the test did not expect does
// not stop it but shows in the size of asked. Across the tests 1 means yes; 0 declines an
// overwrite, discards a journal or cancels askToSave, where 2 means don't save.
int answerQuestion(const std::string& text, const char*, const char*, const char*) {
    asked.push_back(text);
    if (answers.empty())
        return 0;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

class ProjectSessionTest : public testing::Test {
protected:
    void SetUp() override {
        // Both lists are globals and outlive the fixture, so leftovers of one test would answer
        // the questions of the next.
        asked.clear();
        answers.clear();
    }
    std::string file(const std::string& name) const { return (directory.path() / name).string(); }

    // Declared before session and so destroyed after it: the folder object outlives whatever file
    // the session still holds open.
    TempDirectory directory{"odrel-session"};
    ProjectSession session{answerQuestion};
};

TEST_F(ProjectSessionTest, StartsWithNothingUnsavedAndSeesEveryChangeUntilSaved) {
    EXPECT_FALSE(session.hasUnsavedData());
    EXPECT_EQ(session.getFileName(), "Odrel.xml");
    session.setScale(2, 100, 10);
    EXPECT_TRUE(session.hasUnsavedData());
    EXPECT_DOUBLE_EQ(session.getScale().m, 2);
    // A change undone counts as none.
    session.setScale(120, 1600, 45);
    // This holds only because 120, 1600, 45 is the scale a new session starts with. The check goes
    // by content: a flag raised by each setScale would still be set here.
    EXPECT_FALSE(session.hasUnsavedData());
    session.setScale(2, 100, 10);
    ASSERT_TRUE(session.save(file("run.xml")));
    EXPECT_FALSE(session.hasUnsavedData());
    EXPECT_TRUE(asked.empty());
}

TEST_F(ProjectSessionTest, LoadingReplacesTheProjectAndReturnsTheOneBefore) {
    session.setScale(2, 100, 10);
    ASSERT_TRUE(session.save(file("run.bin")));
    ProjectSession other(answerQuestion);
    // The address is kept to show that load hands back the old project itself and not a copy. As
    // replaced keeps that project alive, the new Output cannot come to lie at the same address.
    Output* before = &other.getOutput();
    std::unique_ptr<Project> replaced = other.load(file("run.bin"));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(&replaced->getOutput(), before);
    EXPECT_NE(&other.getOutput(), before);
    EXPECT_DOUBLE_EQ(other.getScale().n, 100);
    EXPECT_FALSE(other.hasUnsavedData());
    // No such file: nothing changes.
    EXPECT_EQ(other.load(file("none.xml")), nullptr);
    EXPECT_DOUBLE_EQ(other.getScale().n, 100);
}

// One case: the answer to the overwrite question and whether save must then report success.
struct Overwrite {
    int answer;
    bool written;
};

class ProjectSessionOverwriteTest : public ProjectSessionTest,
                                    public testing::WithParamInterface<Overwrite> {};

TEST_P(ProjectSessionOverwriteTest, AsksBeforeAnExistingFileIsOverwritten) {
    std::ofstream(file("run.txt")) << "old";
    answers = {GetParam().answer};
    session.setScale(2, 100, 10);
    // A declined question makes save return false and leaves the data unsaved; it is not an error
    // and throws nothing.
    EXPECT_EQ(session.save(file("run.txt")), GetParam().written);
    ASSERT_EQ(asked.size(), 1u);
    // The question names the file without its folder, though save was given the full path.
    EXPECT_EQ(asked[0], "The file \"run.txt\" already exists.\nOverwrite it?");
    EXPECT_EQ(session.hasUnsavedData(), !GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Answers, ProjectSessionOverwriteTest,
                         testing::Values(Overwrite{0, false}, Overwrite{1, true}));

// The project's own file (read from or saved to last) is saved again without a question; any
// other existing file asks, and so does the old one after a save under a new name.
TEST_F(ProjectSessionTest, SavingItsOwnFileAgainAsksNothing) {
    ASSERT_TRUE(session.save(file("own.xml")));
    session.setScale(3, 100, 10);
    EXPECT_TRUE(session.save(file("own.xml")));
    // The same file under another spelling: the session must not compare the bare strings, or
    // "/./own.xml" would count as a foreign file and ask.
    EXPECT_TRUE(session.save(directory.path().string() + "/./own.xml"));
    EXPECT_TRUE(asked.empty());
    std::ofstream(file("other.xml")) << "x";
    answers = {1};
    EXPECT_TRUE(session.save(file("other.xml")));
    ASSERT_EQ(asked.size(), 1u);
    // The save above made other.xml the project's own file, so own.xml is now an existing file
    // like any other and asks again.
    answers = {0};
    EXPECT_FALSE(session.save(file("own.xml")));
    EXPECT_EQ(asked.size(), 2u);
    ProjectSession reader{answerQuestion};
    ASSERT_NE(reader.load(file("own.xml")), nullptr);
    // Loading makes a file the session's own just as saving does, so the count of questions stays
    // at 2.
    EXPECT_TRUE(reader.save(file("own.xml")));
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ProjectSessionTest, AskingToSaveSavesUnderTheFileName) {
    session.setFileName(file("named.xml"));
    EXPECT_EQ(session.getFileName(), file("named.xml"));
    session.setScale(2, 100, 10);
    answers = {1};
    EXPECT_EQ(session.askToSave(), 1);
    EXPECT_EQ(asked.at(0), "There is unsaved project data.\nSave now?");
    EXPECT_TRUE(std::ifstream(file("named.xml")).good());
    // The data was saved just above, yet the question is put again: askToSave does not look at
    // hasUnsavedData itself, so that check is left to the caller.
    answers = {2};
    EXPECT_EQ(session.askToSave(), 2);
    // An answer other than 0, 1 or 2 raises an exception and is not taken for one of them.
    answers = {7};
    EXPECT_THROW(session.askToSave(), std::runtime_error);
    EXPECT_THROW(session.save(file("run.doc")), std::runtime_error);
}

TEST_F(ProjectSessionTest, ANewProjectForgetsTheRecordsAndKeepsTheSettings) {
    session.setScale(2, 100, 10);
    session.startNew();
    // The scale differs from the default but does not count as unsaved: the settings carried over
    // are the new project's starting state.
    EXPECT_FALSE(session.hasUnsavedData());
    EXPECT_DOUBLE_EQ(session.getScale().m, 2);
    EXPECT_TRUE(session.getOutput().getRecording().getFinishedSeries().empty());
}

} // namespace

namespace {

// A project file with a journal beside it, as a program leaves them when it ends without saving.
class ProjectSessionJournalTest : public ProjectSessionTest {
protected:
    void SetUp() override {
        ProjectSessionTest::SetUp();
        session.setFileName(project);
        // Makes run.xml the session's own file, so later saves to it ask nothing and asked holds
        // only the questions about the journal.
        ASSERT_TRUE(session.save(project));
    }
    // A journal of the project (or of another) holding one series of count Records.
    void leaveJournal(long count, const std::string& of) {
        // The file always lies at this project's journal path; only the project name given to it
        // varies. That is how a test gets another project's journal in this place.
        RecordJournal left(journal, of);
        left.startSeries();
        for (long i = 0; i < count; ++i)
            left.append(RecordJournalTesting::recordAt(i));
        // Closing leaves the file on disk, where retire would remove it.
        left.close();
    }
    std::string bytes(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Fetched through the session on each call, because load replaces the project and a kept
    // reference would still point into the old one.
    Recording& recording() { return session.getOutput().getRecording(); }

    // The order matters: file() needs the directory of the base class, which is built first, and
    // journal is derived from project.
    const std::string project = file("run.xml");
    const std::filesystem::path journal = RecordJournal::pathFor(project);
};

} // namespace

TEST_F(ProjectSessionJournalTest, RecoverAddsTheJournalsSeriesAsUnsavedDataAndASaveRetiresIt) {
    leaveJournal(12345, project);
    answers = {1};
    EXPECT_TRUE(session.offerRecovery(project));
    // The count is grouped in thousands and the time follows the last Record: 12,345 Records give
    // 14:03:12, while the 3 Records of the discard test give 14:03:00.
    ASSERT_EQ(asked, (std::vector<std::string>{"Recover 12,345 Records recorded until 14:03:12?"}));
    ASSERT_EQ(recording().getFinishedSeries().size(), 1u);
    const Recording::Series& series = recording().getFinishedSeries()[0];
    ASSERT_EQ(series.size(), 12345u);
    for (long i : {0L, 1L, 6789L, 12344L})
        RecordJournalTesting::expectIdentical(RecordJournalTesting::recordAt(i), series[i]);
    // Recovered Records are only in memory so far. The journal is retired by the save below, once
    // the project file holds them.
    EXPECT_TRUE(session.hasUnsavedData());
    // Asked once: the project holds them now.
    EXPECT_FALSE(session.offerRecovery(project));
    EXPECT_EQ(asked.size(), 1u);
    ASSERT_TRUE(session.save(project));
    EXPECT_FALSE(std::filesystem::exists(journal));
    ProjectSession reopened(answerQuestion);
    ASSERT_NE(reopened.load(project), nullptr);
    EXPECT_EQ(reopened.getOutput().getRecording().getFinishedSeries().size(), 1u);
}

TEST_F(ProjectSessionJournalTest, DiscardRetiresTheJournalAndAddsNothing) {
    leaveJournal(3, project);
    answers = {0};
    // False covers a discard as well as nothing to offer; only asked tells the two apart.
    EXPECT_FALSE(session.offerRecovery(project));
    EXPECT_EQ(asked, (std::vector<std::string>{"Recover 3 Records recorded until 14:03:00?"}));
    EXPECT_TRUE(recording().getFinishedSeries().empty());
    EXPECT_FALSE(session.hasUnsavedData());
    EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(ProjectSessionJournalTest, AJournalOfAnotherProjectOrHoldingNothingMoreIsNotOffered) {
    leaveJournal(5, file("other.xml"));
    const std::string before = bytes(journal);
    EXPECT_FALSE(session.offerRecovery(project));
    EXPECT_TRUE(asked.empty());
    // Another project's journal may hold Records that project still needs, so it must stay byte
    // for byte as it was.
    EXPECT_EQ(bytes(journal), before);
    // Of this project, but a series of one, which no recording keeps.
    RecordJournal::retire(journal);
    leaveJournal(1, project);
    EXPECT_FALSE(session.offerRecovery(project));
    EXPECT_TRUE(asked.empty());
}

TEST_F(ProjectSessionJournalTest, ADamagedJournalIsRefusedAndLeftAsItIs) {
    std::ofstream(journal, std::ios::binary) << "not a journal, not a database at all.....";
    const std::string before = bytes(journal);
    // An unreadable journal raises an exception before any question, unlike a foreign one, which
    // just returns false.
    EXPECT_THROW(session.offerRecovery(project), std::runtime_error);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(bytes(journal), before);
    // Recording goes on without a journal, said once.
    MessageCapture log;
    session.startJournal();
    session.startJournal();
    EXPECT_FALSE(session.isJournaling());
    ASSERT_EQ(log.messages().size(), 1u);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // reason after it open.
    EXPECT_EQ(log.messages()[0].rfind("ProjectSession - Records are not journaled: ", 0), 0u)
        << log.messages()[0];
    ASSERT_TRUE(session.save(project));
    // A save retires a journal whose Records the project holds, but not one that could not be
    // read.
    EXPECT_EQ(bytes(journal), before);
}

// Records thrown away on purpose ("Don't Save") are not offered again at the next start.
TEST_F(ProjectSessionJournalTest, DontSaveRetiresTheJournal) {
    session.startJournal();
    ASSERT_TRUE(session.isJournaling());
    session.getProject().pick(Point2D(5, 5));
    const boost::posix_time::ptime start =
        boost::posix_time::time_from_string("2026-12-26 10:00:00");
    for (int i = 1; i <= 3; ++i)
        recording().addRecord(Point2D(5 + i, 5), start + boost::posix_time::seconds(i));
    ASSERT_TRUE(session.hasUnsavedData());
    answers = {2};
    // Answering 2 retires the journal inside askToSave itself; the caller has nothing more to do.
    EXPECT_EQ(session.askToSave(), 2);
    EXPECT_FALSE(session.isJournaling());
    EXPECT_FALSE(std::filesystem::exists(journal));
    // Cancel keeps it.
    session.startJournal();
    recording().addRecord(Point2D(9, 5), start + boost::posix_time::seconds(4));
    answers = {0};
    EXPECT_EQ(session.askToSave(), 0);
    EXPECT_TRUE(session.isJournaling());
    EXPECT_TRUE(std::filesystem::exists(journal));
}

TEST_F(ProjectSessionJournalTest, TheSessionJournalsWhatItRecordsASaveRetiresItAndTheSeriesGoesOn) {
    const boost::posix_time::ptime start =
        boost::posix_time::time_from_string("2026-12-26 10:00:00");
    session.startJournal();
    ASSERT_TRUE(session.isJournaling());
    // The pick gives the series its first Record. With the three added below it has four at the
    // save, and a fifth is added after it.
    session.getProject().pick(Point2D(5, 5));
    for (int i = 1; i <= 3; ++i)
        recording().addRecord(Point2D(5 + i, 5), start + boost::posix_time::seconds(i));
    ASSERT_TRUE(session.save(project));
    // The series is still in progress here, so the save must have written it too, not just
    // finished ones.
    EXPECT_FALSE(session.hasUnsavedData());
    // The series in progress goes on in a new journal, which holds it whole.
    ASSERT_TRUE(session.isJournaling());
    recording().addRecord(Point2D(9, 5), start + boost::posix_time::seconds(4));
    // A copy, since the load further down replaces the project this series belongs to.
    const Recording::Series series = recording().getCurrentSeries();
    ASSERT_EQ(series.size(), 5u);
    // Loading a project closes the journal and leaves it for the next offer.
    ProjectSession other(answerQuestion);
    other.setFileName(file("other.xml"));
    ASSERT_TRUE(other.save(file("other.xml")));
    ASSERT_NE(session.load(file("other.xml")), nullptr);
    EXPECT_FALSE(session.isJournaling());
    // Read directly and not through a session, to check the file itself: it must hold all five
    // Records, including the four from before the save.
    const std::optional<RecordJournalRecovery> recovery =
        RecordJournalRecovery::read(journal, project);
    ASSERT_TRUE(recovery.has_value());
    ASSERT_EQ(recovery->getSeries().size(), 1u);
    ASSERT_EQ(recovery->getSeries()[0].size(), series.size());
    for (std::size_t i = 0; i < series.size(); ++i)
        RecordJournalTesting::expectIdentical(series[i], recovery->getSeries()[0][i]);
    // The project as saved holds the series' first four Records: the journal holds more.
    ProjectSession reopened(answerQuestion);
    ASSERT_NE(reopened.load(project), nullptr);
    answers = {1};
    EXPECT_TRUE(reopened.offerRecovery(project));
    const Recording::SeriesList& finished = reopened.getOutput().getRecording().getFinishedSeries();
    // The project file brings four Records of the series and the journal five. Recovery must put
    // the longer series in place of the shorter, not add a second one beside it.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].size(), series.size());
}
