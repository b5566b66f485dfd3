#include "TempDirectory.h"

#include "app/ProjectSession.h"
#include "process/records/Recording.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> asked;
std::vector<int> answers;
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
        asked.clear();
        answers.clear();
    }
    std::string file(const std::string& name) const { return (directory.path() / name).string(); }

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
    EXPECT_EQ(session.save(file("run.txt")), GetParam().written);
    ASSERT_EQ(asked.size(), 1u);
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
    EXPECT_TRUE(session.save(directory.path().string() + "/./own.xml"));
    EXPECT_TRUE(asked.empty());
    std::ofstream(file("other.xml")) << "x";
    answers = {1};
    EXPECT_TRUE(session.save(file("other.xml")));
    ASSERT_EQ(asked.size(), 1u);
    answers = {0};
    EXPECT_FALSE(session.save(file("own.xml")));
    EXPECT_EQ(asked.size(), 2u);
    ProjectSession reader{answerQuestion};
    ASSERT_NE(reader.load(file("own.xml")), nullptr);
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
    answers = {2};
    EXPECT_EQ(session.askToSave(), 2);
    answers = {7};
    EXPECT_THROW(session.askToSave(), std::runtime_error);
    EXPECT_THROW(session.save(file("run.doc")), std::runtime_error);
}

TEST_F(ProjectSessionTest, ANewProjectForgetsTheRecordsAndKeepsTheSettings) {
    session.setScale(2, 100, 10);
    session.startNew();
    EXPECT_FALSE(session.hasUnsavedData());
    EXPECT_DOUBLE_EQ(session.getScale().m, 2);
    EXPECT_TRUE(session.getOutput().getRecording().getFinishedSeries().empty());
}

} // namespace
