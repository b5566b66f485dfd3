#include "ArchiveTesting.h"
#include "TestHost.h"
#include "app/Project.h"
#include "process/Filter.h"
#include "process/Preparation.h"
#include "process/Threshold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using archive_testing::find;
using archive_testing::xmlElements;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

Preparation& preparationOf(Project& project) {
    return dynamic_cast<Preparation&>(*project.getTracking().getNext());
}

class ProjectTest : public testing::Test {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() /
                    ("odrel-projects-" + std::to_string(::getpid()) + "-" +
                     testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }
    std::string path(const std::string& name) const { return (directory / name).string(); }

    TestHost host;
    fs::path directory;
};

TEST_F(ProjectTest, TheXmlKindHoldsTheApplicationAsOneElementWithTheDefaultScale) {
    Project project;
    project.save(path("p.xml"));
    const auto elements = xmlElements(readAll(path("p.xml")));
    std::vector<std::string> top;
    for (const auto& element : elements)
        if (element.path.rfind("Odrel/", 0) == 0 &&
            element.path.find('/', 6) == std::string::npos)
            top.push_back(element.path);
    EXPECT_EQ(top, (std::vector<std::string>{"Odrel/Process", "Odrel/Scale", "Odrel/Angle"}));
    EXPECT_EQ(elements.front().path, "Odrel");
    EXPECT_EQ(find(elements, "Odrel").attributes.at("version"), "0");
    EXPECT_EQ(std::stod(find(elements, "Odrel/Scale/M").text), 120.0);
    EXPECT_EQ(std::stod(find(elements, "Odrel/Scale/N").text), 1600.0);
    EXPECT_EQ(std::stod(find(elements, "Odrel/Angle").text), 45.0);
    // The chain is inside "Process": the Recording with its data source and the Preparation.
    EXPECT_EQ(find(elements, "Odrel/Process/Recording/DataSource/PointSource/Process/Name").text,
              "Tracking");
    EXPECT_EQ(find(elements, "Odrel/Process/PointSource/Process/Name").text, "Output");
}

TEST_F(ProjectTest, EachKindReadsBackTheScaleAndTheSettingsOfTheStages) {
    for (const char* name : {"p.xml", "p.txt", "p.bin"}) {
        Project saved;
        saved.m = 7.5;
        saved.n = 300.0;
        saved.angle = 12.25;
        saved.getOutput().setScaleDrawn(true);
        saved.getOutput().setTraceEnabled(false);
        Recording& recording = saved.getOutput().getRecording();
        recording.setPixelDistThreshold(4);
        recording.setRecordingFrequency(0.5);
        recording.setImageRecordingEnabled(true);
        recording.setRecordingType("png");
        recording.setRecordingDir("records");
        Preparation& preparation = preparationOf(saved);
        preparation.setChannel("G");
        ASSERT_TRUE(preparation.selectFilter(0, "Canny"));
        ASSERT_TRUE(preparation.selectFilter(2, "Threshold"));
        auto* threshold = dynamic_cast<Threshold*>(preparation.findFilter(2, "Threshold"));
        ASSERT_NE(threshold, nullptr);
        threshold->threshold = 99.5;
        threshold->type = 1;
        saved.save(path(name));

        std::unique_ptr<Project> read = Project::load(path(name));
        ASSERT_NE(read, nullptr) << name;
        EXPECT_EQ(read->m, 7.5) << name;
        EXPECT_EQ(read->n, 300.0) << name;
        EXPECT_EQ(read->angle, 12.25) << name;
        EXPECT_TRUE(read->getOutput().isScaleDrawn()) << name;
        EXPECT_FALSE(read->getOutput().isTraceEnabled()) << name;
        EXPECT_TRUE(read->getOutput().isPointDrawn()) << name;
        Recording& readRecording = read->getOutput().getRecording();
        EXPECT_EQ(readRecording.getPixelDistThreshold(), 4u) << name;
        EXPECT_EQ(readRecording.getRecordingFrequency(), 0.5) << name;
        EXPECT_TRUE(readRecording.isImageRecordingEnabled()) << name;
        EXPECT_EQ(readRecording.getRecordingType(), "png") << name;
        EXPECT_EQ(readRecording.getRecordingDir(), "records") << name;
        // The Recording's data source is the project's own Tracking, read from the file.
        EXPECT_EQ(readRecording.getNext(), &read->getTracking()) << name;
        Preparation& readPreparation = preparationOf(*read);
        EXPECT_EQ(readPreparation.getChannel(), "G") << name;
        EXPECT_EQ(readPreparation.getFilter(0).getName(), "Canny") << name;
        EXPECT_EQ(readPreparation.getFilter(1).getName(), "Erode") << name;
        EXPECT_EQ(readPreparation.getFilter(2).getName(), "Threshold") << name;
        // The selected filters are those of the sets read for their slots.
        EXPECT_EQ(&readPreparation.getFilter(2), readPreparation.findFilter(2, "Threshold"))
            << name;
        auto* readThreshold = dynamic_cast<Threshold*>(&readPreparation.getFilter(2));
        ASSERT_NE(readThreshold, nullptr) << name;
        EXPECT_EQ(readThreshold->threshold, 99.5) << name;
        EXPECT_EQ(readThreshold->type, 1) << name;
    }
}

TEST_F(ProjectTest, ANameWithXmlBeforeAnotherExtensionIsWrittenAsXml) {
    Project project;
    project.save(path("run.xml.txt"));
    EXPECT_NE(readAll(path("run.xml.txt")).find("<Odrel"), std::string::npos);
    EXPECT_NE(Project::load(path("run.xml.txt")), nullptr);
}

TEST_F(ProjectTest, ANameOfNoKindIsNeitherReadNorWritten) {
    std::ofstream(path("run.dat")) << "kept";
    Project project;
    EXPECT_THROW(project.save(path("run.dat")), std::runtime_error);
    EXPECT_EQ(readAll(path("run.dat")), "kept");
    EXPECT_EQ(Project::load(path("run.dat")), nullptr);
    EXPECT_EQ(Project::load(path("missing.xml")), nullptr);
}

TEST_F(ProjectTest, AnEmptyFileOrATextProjectNamedXmlIsReported) {
    std::ofstream(path("empty.txt")).flush();
    EXPECT_THROW(Project::load(path("empty.txt")), std::exception);
    Project project;
    project.save(path("text.txt"));
    fs::copy_file(path("text.txt"), path("text.xml"));
    EXPECT_THROW(Project::load(path("text.xml")), std::exception);
    fs::copy_file(path("text.txt"), path("text.bin"));
    EXPECT_THROW(Project::load(path("text.bin")), std::exception);
}

TEST_F(ProjectTest, SavingAgainReplacesTheFileWholeAndAFailedSaveKeepsIt) {
    Project project;
    project.save(path("p.xml"));
    const std::string first = readAll(path("p.xml"));
    // A threshold type without a name cannot be stored: the save fails half way.
    auto* threshold =
        dynamic_cast<Threshold*>(preparationOf(project).findFilter(0, "Threshold"));
    ASSERT_NE(threshold, nullptr);
    threshold->type = 7;
    EXPECT_THROW(project.save(path("p.xml")), std::runtime_error);
    EXPECT_EQ(readAll(path("p.xml")), first);
    EXPECT_NE(Project::load(path("p.xml")), nullptr);
}

} // namespace
