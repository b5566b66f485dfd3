#include "app/Project.h"
#include "fuzz/FuzzInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// tests/fuzz/saved holds what the program wrote when it loaded each seed of tests/fuzz/corpus
// and saved it again in its kind (under the seed's name with the kind's extension), and what it
// wrote for a new project in each kind ("new-project"). Every stage's stored form is in them, so
// a changed item name, class version or registration order shows here as a changed byte.
const fs::path fuzzData = fs::path(ODREL_TEST_DATA).parent_path() / "fuzz";

std::string readBytes(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

fs::path scratchFile(const std::string& extension) {
    return fs::temp_directory_path() / ("saved-form-" + std::to_string(::getpid()) + extension);
}

std::string savedBytes(Project& project, const std::string& extension) {
    const fs::path file = scratchFile(extension);
    project.save(file.string());
    const std::string bytes = readBytes(file);
    fs::remove(file);
    return bytes;
}

std::vector<fs::path> filesIn(const std::string& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fuzzData / folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

// Loads a fuzz input as its project file; null when it is refused. Sets the extension of its
// kind.
std::unique_ptr<Project> loadInput(const fs::path& input, std::string& extension) {
    const std::string data = readBytes(input);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const std::string name =
        fuzz_input::writeProjectFile(fs::temp_directory_path().string(), bytes, data.size());
    extension = fs::path(name).extension().string();
    std::unique_ptr<Project> project;
    try {
        project = Project::load(name);
    } catch (const std::exception&) {
    }
    fs::remove(name);
    return project;
}

} // namespace

TEST(ProjectSavedFormTest, EverySeedSavesAgainAsTheProgramSavedItBefore) {
    const auto seeds = filesIn("corpus");
    ASSERT_FALSE(seeds.empty());
    for (const fs::path& seed : seeds) {
        SCOPED_TRACE(seed.string());
        std::string extension;
        std::unique_ptr<Project> project = loadInput(seed, extension);
        ASSERT_NE(project, nullptr);
        const fs::path golden = fuzzData / "saved" / (seed.stem().string() + extension);
        ASSERT_TRUE(fs::is_regular_file(golden)) << golden;
        EXPECT_EQ(savedBytes(*project, extension), readBytes(golden));
        // And what was saved loads and saves the same again.
        const fs::path again = scratchFile(extension);
        project->save(again.string());
        std::unique_ptr<Project> reloaded = Project::load(again.string());
        fs::remove(again);
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(savedBytes(*reloaded, extension), readBytes(golden));
    }
}

TEST(ProjectSavedFormTest, ANewProjectSavesAsBeforeInEveryKind) {
    for (const char* extension : {".xml", ".txt", ".bin"}) {
        SCOPED_TRACE(extension);
        Project project;
        const fs::path golden = fuzzData / "saved" / (std::string("new-project") + extension);
        ASSERT_TRUE(fs::is_regular_file(golden));
        EXPECT_EQ(savedBytes(project, extension), readBytes(golden));
    }
}

// The seeds were saved before Records held several points and projects held measures: each
// loads with its series intact, every Record holding its point as P1, and no measures.
TEST(ProjectSavedFormTest, TheSeedsLoadAsOnePointWithoutMeasures) {
    for (const fs::path& seed : filesIn("corpus")) {
        SCOPED_TRACE(seed.string());
        std::string extension;
        std::unique_ptr<Project> project = loadInput(seed, extension);
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(project->analysis, Analysis());
        EXPECT_EQ(project->calibration, Calibration());
        const auto& series = project->getOutput().getRecording().getFinishedSeries();
        if (seed.stem() != "recorded")
            continue;
        ASSERT_EQ(series.size(), 2u);
        for (const auto& records : series) {
            ASSERT_GE(records.size(), 2u);
            for (const Record& record : records) {
                EXPECT_EQ(record.getPointCount(), 1u);
                Point2D p1;
                ASSERT_TRUE(record.findPoint(1, p1));
                EXPECT_EQ(p1.getX(), record.getPoint().getX());
            }
        }
    }
}

// Writes what the program saves for each seed and for a new project, the files the tests above
// compare with, into the folder named by ODREL_WRITE_SAVED_FORMS, after a deliberate change of
// the stored form; skipped otherwise.
TEST(ProjectSavedFormTest, WritesTheSavedForms) {
    const char* folder = std::getenv("ODREL_WRITE_SAVED_FORMS");
    if (!folder)
        GTEST_SKIP() << "set ODREL_WRITE_SAVED_FORMS to write the saved forms";
    for (const fs::path& seed : filesIn("corpus")) {
        std::string extension;
        std::unique_ptr<Project> project = loadInput(seed, extension);
        ASSERT_NE(project, nullptr) << seed;
        std::ofstream(fs::path(folder) / (seed.stem().string() + extension), std::ios::binary)
            << savedBytes(*project, extension);
    }
    for (const char* extension : {".xml", ".txt", ".bin"}) {
        Project project;
        std::ofstream(fs::path(folder) / (std::string("new-project") + extension), std::ios::binary)
            << savedBytes(project, extension);
    }
}

TEST(ProjectSavedFormTest, TheDamagedProjectsStayRefused) {
    const auto damaged = filesIn("regressions");
    ASSERT_FALSE(damaged.empty());
    for (const fs::path& input : damaged) {
        std::string extension;
        EXPECT_EQ(loadInput(input, extension), nullptr) << input;
    }
}
