/*
 * Saves projects as XML, text and binary, loads them again and compares settings, calibration,
 * recorded series and video with what went in. Other tests take a stored form, change one part of
 * it by regular expression or by patching bytes, and expect a refusal with an exact message. Such
 * forms go through Project::read, which takes the bytes in memory, and Project::load, which takes
 * a file and picks the kind from its name. The XML patterns repeat element names, class ids and
 * object ids of the stored layout, so a change to that layout has to be followed here.
 */
#include "app/Project.h"
#include "ArchiveTesting.h"
#include "TempDirectory.h"
#include "TestHost.h"
#include "fuzz/FuzzInput.h"
#include "process/MovingTexture.h"
#include "process/filters/Filter.h"
#include "process/filters/Preparation.h"
#include "process/filters/Threshold.h"
#include "process/records/Record.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <boost/archive/basic_archive.hpp>

#include <pthread.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using archive_testing::find;
using archive_testing::xmlElements;

namespace {

// Reaches the Preparation as the stage after the Tracking. The cast is to a reference, so a chain
// of another shape throws std::bad_cast here instead of giving a null pointer that a test would
// have to check.
Preparation& preparationOf(Project& project) {
    return dynamic_cast<Preparation&>(*project.getTracking().getNext());
}

// GoogleTest builds a new fixture object for each test, so the directory is new as well and the
// tests can reuse names such as p.xml without seeing one another's files.
class ProjectTest : public testing::Test {
protected:
    TempDirectory directory{"odrel-projects"};
};

TEST_F(ProjectTest, TheXmlKindHoldsTheApplicationAsOneElementWithTheDefaultScale) {
    Project project;
    project.save(directory.path("p.xml"));
    const auto elements = xmlElements(directory.read("p.xml"));
    std::vector<std::string> top;
    // Keeps the direct children of the root. "Odrel/" is six characters long, so the search for a
    // further slash starts at index 6: "Odrel/Scale" has none and is kept, while "Odrel/Scale/M"
    // has one at index 11 and is dropped.
    for (const auto& element : elements)
        if (element.path.rfind("Odrel/", 0) == 0 && element.path.find('/', 6) == std::string::npos)
            top.push_back(element.path);
    // Comparing whole vectors checks the order too, which matters because an archive is read back
    // in the order in which it was written. An added or missing element also fails here.
    EXPECT_EQ(top,
              (std::vector<std::string>{"Odrel/Process", "Odrel/Scale", "Odrel/Angle",
                                        "Odrel/Analysis", "Odrel/Calibration", "Odrel/Version"}));
    // The version of the program that wrote it.
    EXPECT_EQ(find(elements, "Odrel/Version").text, ODREL_TEST_VERSION);
    EXPECT_EQ(elements.front().path, "Odrel");
    // The class version depends on the content: a default project, with no video and the original
    // picture off, is stored as version 1.
    EXPECT_EQ(find(elements, "Odrel").attributes.at("version"), "1");
    // The texts are compared as numbers, so the test does not depend on whether the archive writes
    // 120 in plain or in exponent form.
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
        // The values differ from the defaults of 120, 1600 and 45, so a number that was not stored
        // or not read would come back as its default and fail. They are exact in binary, which
        // lets the checks after loading use plain equality.
        saved.scale.m = 7.5;
        saved.scale.n = 300.0;
        saved.scale.angle = 12.25;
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
        // findFilter gives the filter object that belongs to slot 2, the one just selected there.
        // Setting its fields therefore changes the filter in use, and the identity check after
        // loading relies on the same relation.
        auto* threshold = dynamic_cast<Threshold*>(preparation.findFilter(2, "Threshold"));
        ASSERT_NE(threshold, nullptr);
        threshold->threshold = 99.5;
        threshold->type = 1;
        saved.analysis.addMeasure(Measure(Measure::Kind::Strain, 1, 3, 0, 25.0));
        saved.analysis.addMeasure(Measure(Measure::Kind::Angle, 2, 1, 3));
        saved.analysis.setDerivativesEnabled(true);
        saved.analysis.setSmoothing(9, 3);
        saved.save(directory.path(name));

        // A null result means that the name has no known kind or that there is no file; damaged
        // content throws instead. The assertion stops the test before the pointer is used.
        std::unique_ptr<Project> read = Project::load(directory.path(name));
        ASSERT_NE(read, nullptr) << name;
        EXPECT_EQ(read->scale.m, 7.5) << name;
        EXPECT_EQ(read->scale.n, 300.0) << name;
        EXPECT_EQ(read->scale.angle, 12.25) << name;
        EXPECT_EQ(read->analysis, saved.analysis) << name;
        EXPECT_TRUE(read->getOutput().isScaleDrawn()) << name;
        EXPECT_FALSE(read->getOutput().isTraceEnabled()) << name;
        // This switch was not touched before saving. It is checked because a mix-up among
        // neighbouring switches in the stored order would show here.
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
        // Slot 1 was left alone before saving, so its default filter must come back beside the two
        // slots that were changed.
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

// Every part of a calibration comes back from each kind; a new project has the default one.
TEST_F(ProjectTest, EachKindReadsBackTheCalibration) {
    EXPECT_EQ(Project().calibration, Calibration());
    Calibration calibration;
    // The numbers are the focal lengths, the centre, five distortion values and the picture size.
    // They differ from one another, so two that were swapped in storing or reading would make the
    // comparison fail.
    calibration.setLens(CameraModel(612.5, 608.25, 321.5, 239.75,
                                    {-0.25, 0.125, 0.001, -0.002, 0.03}, cv::Size(640, 480)));
    calibration.setPlane(
        {Vector2D(100, 80), Vector2D(500, 90), Vector2D(510, 400), Vector2D(90, 390)}, 297.0,
        210.0);
    calibration.frame().setUnit("cm");
    calibration.frame().followPoint(2);
    calibration.frame().setAxisAngle(-30.5);
    calibration.frame().setYUp(true);
    for (const char* name : {"c.xml", "c.txt", "c.bin"}) {
        // A new project for each kind receives its own copy of the calibration, so nothing left by
        // one save can reach the next.
        Project saved;
        saved.calibration = calibration;
        saved.save(directory.path(name));
        std::unique_ptr<Project> read = Project::load(directory.path(name));
        ASSERT_NE(read, nullptr) << name;
        EXPECT_EQ(read->calibration, calibration) << name;
        // The unit and the followed point are checked apart from the equality above, so they are
        // covered even if the comparison operator were to leave them out.
        EXPECT_EQ(read->calibration.frame().getUnit(), "cm") << name;
        EXPECT_EQ(read->calibration.frame().getFollowedPoint(), 2u) << name;
    }
}

TEST_F(ProjectTest, ANameWithXmlBeforeAnotherExtensionIsWrittenAsXml) {
    Project project;
    project.save(directory.path("run.xml.txt"));
    // The tag appears in the XML form but not in the text form, so finding it shows which archive
    // wrote the file, although the last extension is .txt.
    EXPECT_NE(directory.read("run.xml.txt").find("<Odrel"), std::string::npos);
    EXPECT_NE(Project::load(directory.path("run.xml.txt")), nullptr);
}

TEST_F(ProjectTest, ANameOfNoKindIsNeitherReadNorWritten) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // save. The file exists beforehand to show that a refused save neither truncates nor replaces
    // it.
    std::ofstream(directory.path("run.dat")) << "kept";
    Project project;
    EXPECT_THROW(project.save(directory.path("run.dat")), std::runtime_error);
    EXPECT_EQ(directory.read("run.dat"), "kept");
    // Load answers with null, not an exception, both for an existing file whose name has no known
    // kind and for a missing file whose name has one.
    EXPECT_EQ(Project::load(directory.path("run.dat")), nullptr);
    EXPECT_EQ(Project::load(directory.path("missing.xml")), nullptr);
}

TEST_F(ProjectTest, AnEmptyFileOrATextProjectNamedXmlIsReported) {
    // Creates a file of no bytes. Its name has a known kind and it exists, so load goes on to read
    // it and must throw rather than return null.
    std::ofstream(directory.path("empty.txt")).flush();
    EXPECT_THROW(Project::load(directory.path("empty.txt")), std::exception);
    Project project;
    project.save(directory.path("text.txt"));
    // The kind comes from the name and not from the content, so a text archive under another
    // kind's extension goes to the wrong reader, which has to report it.
    fs::copy_file(directory.path("text.txt"), directory.path("text.xml"));
    EXPECT_THROW(Project::load(directory.path("text.xml")), std::exception);
    fs::copy_file(directory.path("text.txt"), directory.path("text.bin"));
    EXPECT_THROW(Project::load(directory.path("text.bin")), std::exception);
}

TEST_F(ProjectTest, SavingAgainReplacesTheFileWholeAndAFailedSaveKeepsIt) {
    Project project;
    project.save(directory.path("p.xml"));
    // The bytes of the good save are kept so that the file can be compared with them after the
    // failed one.
    const std::string first = directory.read("p.xml");
    // A threshold type without a name cannot be stored: the save fails half way.
    auto* threshold = dynamic_cast<Threshold*>(preparationOf(project).findFilter(0, "Threshold"));
    ASSERT_NE(threshold, nullptr);
    threshold->type = 7;
    EXPECT_THROW(project.save(directory.path("p.xml")), std::runtime_error);
    // Equal bytes show that a save that throws part of the way leaves the existing file as it was,
    // with no half-written content in its place.
    EXPECT_EQ(directory.read("p.xml"), first);
    EXPECT_NE(Project::load(directory.path("p.xml")), nullptr);
}

// A project with every stage away from its defaults and two finished series recorded from a
// moving texture, with a clock that advances two seconds a frame.
class RecordedProject {
public:
    // The members are initialised before this body runs, so the host, the clock and the project
    // are ready here. The body first moves the settings away from their defaults and then plays
    // frames through the Output so that the Recording gathers records.
    RecordedProject() {
        Project& p = *project;
        p.scale.m = 50.0;
        p.scale.n = 400.0;
        p.scale.angle = 30.0;
        p.getOutput().setPointDrawn(false);
        p.getOutput().setScaleDrawn(true);
        Recording& recording = p.getOutput().getRecording();
        // A distance threshold of 0 keeps small movements from being passed over: the point moves
        // by 1.5 and 0.75 pixels from one frame to the next.
        recording.setPixelDistThreshold(0);
        recording.setRecordingFrequency(1.0);
        recording.setRecordingType("png");
        recording.setRecordingDir("series");
        Tracking& tracking = p.getTracking();
        tracking.setClusterWinSize(16);
        tracking.setClusterDensity(0.25);
        tracking.setPixelRange(7);
        tracking.getTracker().setSearchWinSize(20);
        tracking.getTracker().setMaxPyramidLevel(2);
        tracking.getTracker().getTermCriteria().setType(1);
        tracking.getTracker().getTermCriteria().setMaxIterations(30);
        tracking.getTracker().getTermCriteria().setEpsilon(0.02);
        Preparation& preparation = preparationOf(p);
        preparation.setChannel("BGR");
        // Selects "No Filter" in the three slots. Slot 1 has Erode by default, so the loaded
        // selection can be told from an untouched one.
        for (int slot = 0; slot < 3; ++slot)
            preparation.selectFilter(slot, "No Filter");

        const MovingTexture texture(MovingTexture::texture(400, 300, 7), cv::Size(320, 240), 40);
        // The override reads the member now each time a time is asked for, so advancing now is
        // enough to move the clock. It is a local object and its reach ends with the constructor;
        // later saves take the stamps from the records already made.
        Record::ClockOverride clock([this] { return now; });
        host.serve(p.getOutput().getRecording());
        for (int series = 0; series < 2; ++series) {
            Image first = texture.frame({0, 0});
            // The host gets the unmoved picture before the point is picked, so the point and the
            // picture it lies on belong together. Swapping exchanges the two images without
            // copying pixels.
            host.image.swap(first);
            // The points are (160, 120) and then (180, 120). Picking the second one ends the
            // series of the first, so after the loop one series is finished and the other is still
            // in progress, which is what the test of the recorded series asserts.
            p.getOutput().setPoint(Point2D(160.0 + 20 * series, 120.0));
            for (int frame = 1; frame <= 4; ++frame) {
                // The clock moves before the frame is processed, so the first frame is at
                // 09:00:02. The first series runs to 09:00:08 and the second from 09:00:10 to
                // 09:00:16, which gives each frame a time of its own.
                now += boost::posix_time::seconds(2);
                // Offsets are counted from the unmoved picture and not from the previous frame:
                // frame 1 is at (1.5, -0.75) and frame 4 at (6, -3).
                Image moved = texture.frame({1.5 * frame, -0.75 * frame});
                p.getOutput().process(moved);
            }
        }
        // A third series is still in progress: saving closes it.
    }

    // Declared before the project, so it is destroyed after it: the host that serves the project's
    // Recording is still there while the project goes away.
    TestHost host;
    // A fixed start makes the time stamps the same on each run, whatever the real clock says.
    boost::posix_time::ptime now{boost::gregorian::date(2026, 12, 21), boost::posix_time::hours(9)};
    std::unique_ptr<Project> project = std::make_unique<Project>();
};

TEST_F(ProjectTest, EachKindReadsBackTheRecordedSeriesAndEveryStagesSettings) {
    RecordedProject recorded;
    Project& saved = *recorded.project;
    // A copy taken before the first save, so the checks below compare against a state that saving
    // cannot have changed.
    const Recording::Series inProgress = saved.getOutput().getRecording().getCurrentSeries();
    // With an empty series the loops over the records below would pass without comparing anything,
    // so the test insists on real records first.
    ASSERT_GE(inProgress.size(), 2u) << "the texture must be followed and recorded";
    // The same project is saved three times in a row. If a save closed the series in progress or
    // added it to the finished ones, the size check here or the finished count after the loop
    // would show it.
    for (const char* name : {"p.xml", "p.txt", "p.bin"}) {
        saved.save(directory.path(name));
        // Saving leaves the series in progress going; each save stores it once.
        EXPECT_EQ(saved.getOutput().getRecording().getCurrentSeries().size(), inProgress.size());
    }
    // Builds the expected list: in memory one series is finished and one is open, while a file
    // holds both as finished, in that order. The list is a copy, so appending to it leaves the
    // project alone.
    Recording::SeriesList series = saved.getOutput().getRecording().getFinishedSeries();
    ASSERT_EQ(series.size(), 1u);
    series.push_back(inProgress);

    for (const char* name : {"p.xml", "p.txt", "p.bin"}) {
        std::unique_ptr<Project> read = Project::load(directory.path(name));
        ASSERT_NE(read, nullptr) << name;
        const Recording::SeriesList& readSeries =
            read->getOutput().getRecording().getFinishedSeries();
        // The sizes are asserted, not just expected, because the loops below index both lists with
        // the same numbers and would read past the end of a shorter one.
        ASSERT_EQ(readSeries.size(), series.size()) << name;
        for (std::size_t s = 0; s < series.size(); ++s) {
            ASSERT_EQ(readSeries[s].size(), series[s].size()) << name;
            for (std::size_t r = 0; r < series[s].size(); ++r) {
                EXPECT_EQ(readSeries[s][r].getTimeStamp(), series[s][r].getTimeStamp()) << name;
                // The coordinates come from tracking and can have many digits. Plain equality
                // therefore demands that the text and XML forms write enough digits to restore the
                // same double.
                EXPECT_EQ(readSeries[s][r].getPoint().getX(), series[s][r].getPoint().getX())
                    << name;
                EXPECT_EQ(readSeries[s][r].getPoint().getY(), series[s][r].getPoint().getY())
                    << name;
            }
        }
        EXPECT_EQ(read->scale.m, 50.0) << name;
        EXPECT_EQ(read->scale.n, 400.0) << name;
        EXPECT_EQ(read->scale.angle, 30.0) << name;
        EXPECT_FALSE(read->getOutput().isPointDrawn()) << name;
        EXPECT_TRUE(read->getOutput().isScaleDrawn()) << name;
        const Recording& recording = read->getOutput().getRecording();
        EXPECT_EQ(recording.getRecordingFrequency(), 1.0) << name;
        EXPECT_EQ(recording.getRecordingType(), "png") << name;
        EXPECT_EQ(recording.getRecordingDir(), "series") << name;
        Tracking& tracking = read->getTracking();
        EXPECT_EQ(tracking.getClusterWinSize(), 16u) << name;
        EXPECT_EQ(tracking.getClusterDensity(), 0.25) << name;
        EXPECT_EQ(tracking.getPixelRange(), 7u) << name;
        EXPECT_EQ(tracking.getTracker().getSearchWinSize(), 20u) << name;
        EXPECT_EQ(tracking.getTracker().getMaxPyramidLevel(), 2u) << name;
        EXPECT_EQ(tracking.getTracker().getTermCriteria().getType(), 1) << name;
        EXPECT_EQ(tracking.getTracker().getTermCriteria().getMaxIterations(), 30) << name;
        EXPECT_EQ(tracking.getTracker().getTermCriteria().getEpsilon(), 0.02) << name;
        // A loaded tracking stage follows nothing until a point is picked.
        Point2D point(-1, -1);
        EXPECT_FALSE(tracking.getPoint(point)) << name;
        Preparation& preparation = preparationOf(*read);
        EXPECT_EQ(preparation.getChannel(), "BGR") << name;
        // Compares addresses: the selected filter must be the very object of its slot's set and
        // not a separate one with the same name.
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(&preparation.getFilter(slot), preparation.findFilter(slot, "No Filter"))
                << name;
    }
}

// Writes the fuzzer's seed corpus (real saved projects of the three kinds) into the folder
// named by ODREL_WRITE_FUZZ_SEEDS; skipped otherwise.
TEST_F(ProjectTest, WritesTheFuzzSeeds) {
    const char* folder = std::getenv("ODREL_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "set ODREL_WRITE_FUZZ_SEEDS to write the fuzzer's seeds";
    RecordedProject recorded;
    Project plain;
    for (const char* extension : {".xml", ".txt", ".bin"}) {
        // The first element spells out the pair type, so the second can be written with braces
        // alone. Two projects in three kinds give six seeds, from default.xml to recorded.bin.
        for (auto [project, stem] : {std::pair<Project*, const char*>{&plain, "default"},
                                     {recorded.project.get(), "recorded"}}) {
            project->save(directory.path(std::string("p") + extension));
            // Binary mode keeps the bytes as they are. The stream creates files but no
            // directories, so the folder named by the variable has to exist already.
            std::ofstream seed(fs::path(folder) / (std::string(stem) + extension),
                               std::ios::binary);
            // A seed is the byte that kindByte gives for the extension, followed by the bytes of
            // the saved file, so one input carries both the kind and the content.
            seed << fuzz_input::kindByte(extension) << directory.read(std::string("p") + extension);
            seed.close();
            // Loads the file whose bytes went into the seed, so that a seed of a project that
            // cannot be read does not enter the corpus unnoticed.
            EXPECT_NE(Project::load(directory.path(std::string("p") + extension)), nullptr);
        }
    }
}

} // namespace

namespace {

// The default project as the program writes it, in XML.
std::string defaultXml() {
    // Writes into memory, so an edit needs no file. The pair name "Odrel" becomes the root element
    // that the patterns look for, and a new project on each call gives each caller the same
    // starting text.
    std::ostringstream stored;
    Project project;
    ProjectFile::write(stored, ProjectFile::Kind::Xml,
                       [&project](boost::archive::polymorphic_oarchive& archive) {
                           archive << boost::serialization::make_nvp("Odrel", project);
                       });
    return stored.str();
}

// The text with the first match of pattern replaced. The library's regular expressions recurse
// once a character of a span they match, and a span as long as a whole stage outgrows a thread's
// usual stack in the sanitizer build; the match runs on a thread with a stack of its own.
std::string edited(const std::string& text, const std::string& pattern,
                   const std::string& replacement) {
    // Holds what the thread needs and what it hands back. The lambda captures nothing, as it has
    // to convert to a plain function pointer, so everything passes through the one void pointer.
    // The references and the object itself stay valid because edited joins the thread before it
    // returns.
    struct Edit {
        const std::string& text;
        const std::string& pattern;
        const std::string& replacement;
        std::string result;
        std::exception_ptr error;
    } edit{text, pattern, replacement, {}, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256UL << 20 is 268435456 bytes, that is 256 MiB of stack for this one thread.
    pthread_attr_setstacksize(&attributes, 256UL << 20);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            Edit& edit = *static_cast<Edit*>(data);
            try {
                // Replaces the first match and leaves later ones. Without a match the text comes
                // back unchanged and no error is raised, which is why callers compare the result
                // with what they passed in. The replacement can name groups, as in $1.
                edit.result =
                    std::regex_replace(edit.text, std::regex(edit.pattern), edit.replacement,
                                       std::regex_constants::format_first_only);
            } catch (...) {
                // An exception that left the thread's function would end the program. It is kept
                // here and thrown again in the calling thread, so a malformed pattern fails the
                // test that used it.
                edit.error = std::current_exception();
            }
            return nullptr;
        },
        &edit);
    // The attributes matter only while the thread is being created, so they can go at once,
    // whether or not the start succeeded.
    pthread_attr_destroy(&attributes);
    if (started != 0)
        throw std::runtime_error("edited - cannot start the thread");
    // Waits for the thread before result and error are read; until then the thread may still be
    // writing them.
    pthread_join(thread, nullptr);
    if (edit.error)
        std::rethrow_exception(edit.error);
    return edit.result;
}

// One altered object graph: the edits are applied in order, each to the result of the one before,
// and error is the exact message expected. The name serves as the test's name, so it must be
// unique and made of letters, digits and underscores.
struct Crafted {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* error;
};

// GoogleTest uses this to print the parameter in its messages; without it a failing case would be
// shown as raw bytes or as a dump of its members.
std::ostream& operator<<(std::ostream& out, const Crafted& crafted) {
    return out << crafted.name;
}

// Two messages, because two places refuse a wrong graph: the project for its data source, the
// Preparation for its filters. A case that expects the wrong one fails, so the tests also fix
// where the check is made.
const char* const damaged = "Application::loadProject - the project file is damaged";
const char* const preparationDamaged = "Preparation::serialize - the project file is damaged";
// The Tracking, the project's data source, is the archive's first object, "_0".
const std::string trackingFilter =
    R"(<Filter class_id="12" tracking_level="1" version="0" object_id_reference="_0"></Filter>)";
// An element with object_id_reference has no content of its own; it tells the reader to use an
// object already read. Put in place of the full data source, it makes that pointer name whichever
// object has the id _0.
const std::string dataSourceReference =
    R"(<DataSource class_id="1" tracking_level="1" version="0" object_id_reference="_0">)"
    R"(</DataSource>)";

// ProjectTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ProjectCraftedTest : public ProjectTest, public testing::WithParamInterface<Crafted> {};

} // namespace

// A reference in a file names whatever object it says: read, each of these would put one object
// in two owners or call it as another kind. The file is refused, in this process (where the
// sanitizer build sees every access) and through the checked load, and nothing is freed twice.
TEST_P(ProjectCraftedTest, AnObjectGraphOfAnotherShapeIsRefused) {
    std::string xml = defaultXml();
    for (const auto& [pattern, replacement] : GetParam().edits) {
        // Checks that the edit took hold. When the ids in the stored form shift, a pattern stops
        // matching, and the test then fails here, naming the pattern, instead of going on with a
        // graph that is not the one meant.
        const std::string before = xml;
        xml = edited(xml, pattern, replacement);
        ASSERT_NE(xml, before) << pattern;
    }
    try {
        // If the read succeeds, the next line records a failure and the test goes on to the load.
        // An exception of another type is not caught here and fails the test.
        Project::read(xml, ProjectFile::Kind::Xml);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), GetParam().error);
    }
    // The second round writes the same text to a file and uses load, which must give the same
    // message as the read in memory.
    directory.write("crafted.xml", xml);
    try {
        Project::load(directory.path("crafted.xml"));
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), GetParam().error);
    }
}

// The ids, such as _7, _15 and _20, are those the default project gets when it is stored, so
// adding or reordering stored objects means updating these patterns. The form [\s\S]*? crosses
// line ends, which a dot would not, and stops at the nearest possible end. Some cases need a
// second edit: once object _7 is replaced by a reference to _0, a later reference to _7 would name
// an object that is not in the file.
INSTANTIATE_TEST_SUITE_P(
    Graphs, ProjectCraftedTest,
    testing::Values(
        Crafted{"FilterNamingTheTracking",
                {{R"(<Filter class_id="12" tracking_level="1" version="0" object_id="_7">[\s\S]*?)"
                  R"(<Type>To Zero</Type>\s*</Filter>)",
                  trackingFilter},
                 {R"(object_id_reference="_7")", R"(object_id_reference="_0")"}},
                preparationDamaged},
        Crafted{"SelectionNamingTheTracking",
                {{R"((<Filters>[\s\S]*?<item class_id_reference="\d+" object_id_reference=")_20")",
                  "$1_0\""}},
                preparationDamaged},
        Crafted{
            "SetNamingTheTracking",
            {{R"(<item class_id_reference="7" object_id="_15">[\s\S]*?</FilterMapBase>\s*</item>)",
              R"(<item class_id_reference="7" object_id_reference="_0"></item>)"},
             {R"(<item class_id_reference="11" object_id_reference="_20"></item>)",
              R"(<item class_id="-1"></item>)"}},
            preparationDamaged},
        Crafted{"DataSourceNamingTheProject",
                {{R"(<DataSource class_id="1"[\s\S]*?</DataSource>)", dataSourceReference},
                 {R"(<Odrel class_id="0" tracking_level="0")",
                  R"(<Odrel class_id="0" tracking_level="1" object_id="_0")"}},
                damaged},
        Crafted{"DataSourceNamingTheOutput",
                {{R"(<DataSource class_id="1"[\s\S]*?</DataSource>)", dataSourceReference},
                 {R"(<Process class_id="2" tracking_level="0")",
                  R"(<Process class_id="2" tracking_level="1" object_id="_0")"}},
                damaged}),
    [](const testing::TestParamInfo<Crafted>& info) { return info.param.name; });

namespace {

// One number or text to put in place of a default: item is the element's name and value its new
// content, kept as text so that forms such as "-0" or an empty string reach the reader as written.
struct OutOfRange {
    const char* item;
    const char* value;
    const char* error;
};

std::ostream& operator<<(std::ostream& out, const OutOfRange& c) {
    return out << c.item;
}

class ProjectRangeTest : public ProjectTest, public testing::WithParamInterface<OutOfRange> {};

} // namespace

// A number read from a project is checked before anything uses it; the message names the item.
TEST_P(ProjectRangeTest, ANumberOutOfRangeRefusesTheFileNamingTheItem) {
    const std::string item = GetParam().item;
    // The part [^<]* cannot cross a tag, so the match stays within one element that holds plain
    // text. The first element of that name is changed. If there were none, the default project
    // would load and the failure below would report it.
    const std::string xml = edited(defaultXml(), "<" + item + ">[^<]*</" + item + ">",
                                   "<" + item + ">" + GetParam().value + "</" + item + ">");
    directory.write("range.xml", xml);
    try {
        Project::load(directory.path("range.xml"));
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), GetParam().error);
    }
}

// The cases sit at or beyond the limits. Zero is refused for M and N, and so is "-0", which
// compares equal to zero. An Angle of 90 is already too much. 4000000000 fits 32 bits without a
// sign but not with one. HasLens is a switch, so 2 is neither of its values.
INSTANTIATE_TEST_SUITE_P(
    Items, ProjectRangeTest,
    testing::Values(
        OutOfRange{"M", "-1", "Project::serialize - M out of range"},
        OutOfRange{"N", "-5", "Project::serialize - N out of range"},
        OutOfRange{"M", "0", "Project::serialize - M out of range"},
        OutOfRange{"N", "0", "Project::serialize - N out of range"},
        OutOfRange{"M", "-0", "Project::serialize - M out of range"},
        OutOfRange{"Angle", "90", "Project::serialize - Angle out of range"},
        OutOfRange{"TresholdPixelDist2D", "65536",
                   "Recording::serialize - TresholdPixelDist2D out of range"},
        OutOfRange{"RecordingFrequency", "0",
                   "Recording::serialize - RecordingFrequency out of range"},
        OutOfRange{"RecordingFrequency", "1e9",
                   "Recording::serialize - RecordingFrequency out of range"},
        OutOfRange{"Threshold", "256", "Threshold::serialize - Threshold out of range"},
        OutOfRange{"Threshold1", "-1", "Canny::serialize - Threshold1 out of range"},
        OutOfRange{"Threshold2", "1e300", "Canny::serialize - Threshold2 out of range"},
        OutOfRange{"Iterations", "4000000000", "Dilate::serialize - Iterations out of range"},
        OutOfRange{"Fx", "0", "CameraModel::serialize - Fx out of range"},
        OutOfRange{"Fy", "-600", "CameraModel::serialize - Fy out of range"},
        OutOfRange{"K1", "1e9", "CameraModel::serialize - K1 out of range"},
        OutOfRange{"Width", "0", "CameraModel::serialize - Width out of range"},
        OutOfRange{"Unit", "", "WorldFrame::serialize - Unit out of range"},
        OutOfRange{"AxisAngle", "400", "WorldFrame::serialize - AxisAngle out of range"},
        OutOfRange{"FollowedPoint", "65", "WorldFrame::serialize - FollowedPoint out of range"},
        OutOfRange{"HasLens", "2", "Calibration::serialize - HasLens out of range"}),
    [](const testing::TestParamInfo<OutOfRange>& info) {
        // Several cases share an item, and GoogleTest needs unique names, so the index is added:
        // the three cases for M become M_0, M_2 and M_4.
        return std::string(info.param.item) + "_" + std::to_string(info.index);
    });

TEST_F(ProjectTest, ABinaryProjectWithASwitchOfAnotherValueIsRefused) {
    // The switch is the one byte in which the projects with it off and on differ.
    Project project;
    // The same project is saved twice with one setting changed in between, so the position of the
    // switch is found by comparison and need not be known from the layout.
    project.save(directory.path("off.bin"));
    project.getOutput().getRecording().setImageRecordingEnabled(true);
    project.save(directory.path("on.bin"));
    const std::string off = directory.read("off.bin");
    std::string bytes = directory.read("on.bin");
    // Equal sizes are needed for the byte-by-byte search: the loop checks its bound on one string
    // but indexes both.
    ASSERT_EQ(bytes.size(), off.size());
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] == off[at])
        ++at;
    // Had the two files been identical, the loop would have run to the end, and the accesses below
    // would be past the last byte.
    ASSERT_LT(at, bytes.size());
    ASSERT_EQ(bytes[at], 1);
    // A bool has no value for 2, so the reader has to check the byte and refuse it rather than
    // pass it on as a switch.
    bytes[at] = 2;
    directory.write("p.bin", bytes);
    try {
        Project::load(directory.path("p.bin"));
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Recording::serialize - ImageRecordingEnabled out of range");
    }
}

TEST_F(ProjectTest, ARelativeRecordingDirectoryLiesInTheProjectFilesDirectory) {
    Project project;
    project.getOutput().getRecording().setRecordingDir("series");
    // The directory is made first, so that the save finds a place for the file.
    fs::create_directory(directory.path("run"));
    project.save(directory.path("run/p.xml"));
    // The setting itself stays "series"; saving tells the project where its file lies, and the
    // image directory is worked out from the two. As the file keeps the relative name, the loaded
    // project gets the same result from its own location.
    EXPECT_EQ(project.getOutput().getRecording().getImageDirectory(),
              fs::path(directory.path("run")) / "series");
    std::unique_ptr<Project> read = Project::load(directory.path("run/p.xml"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getOutput().getRecording().getRecordingDir(), "series");
    EXPECT_EQ(read->getOutput().getRecording().getImageDirectory(),
              fs::path(directory.path("run")) / "series");
}

namespace {

// The number is taken from the library the test is built with, so the message fits whichever
// version that is. The cast is needed because the library wraps the number in a type of its own,
// which std::to_string does not take.
const std::string newerLibrary =
    "Application::loadProject - the project file was made by a newer Odrel: its archive version "
    "is above " +
    std::to_string(static_cast<unsigned>(boost::archive::BOOST_ARCHIVE_VERSION())) +
    ", the highest this program reads";

// Reads the bytes as a project of that kind, in this process and through the checked load;
// both must refuse them with the error.
void expectRefused(const TempDirectory& directory, const std::string& bytes, ProjectFile::Kind kind,
                   const std::string& error) {
    try {
        Project::read(bytes, kind);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& refusal) {
        // With a std::string on one side this compares the characters, not the addresses of two C
        // strings.
        EXPECT_EQ(refusal.what(), error);
    }
    // Load picks the reader by the extension, so the name has to match the kind the bytes are in.
    // Otherwise the refusal would come from the wrong reader.
    const char* name = kind == ProjectFile::Kind::Xml    ? "p.xml"
                       : kind == ProjectFile::Kind::Text ? "p.txt"
                                                         : "p.bin";
    directory.write(name, bytes);
    try {
        Project::load(directory.path(name));
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& refusal) {
        EXPECT_EQ(refusal.what(), error);
    }
}

std::string storedForm(Project& project, ProjectFile::Kind kind) {
    return project.stored(kind);
}

} // namespace

// A form written by a newer program is not read as if it were this one's: its class version
// (of each class that has one) or its archive version names it.
TEST_F(ProjectTest, AFormOfANewerProgramIsRefused) {
    const std::string xml = defaultXml();
    // Each pattern captures the text up to the opening quote of the version and then matches the
    // digits and the closing quote, so the replacement puts back the captured part, a new number
    // and the quote.
    const struct {
        const char* pattern;
        const char* error;
    } classes[] = {
        {R"((<Odrel class_id="0" tracking_level="0" version=")\d+")",
         "Project::serialize - made by a newer Odrel: version 99, this program reads up to 2"},
        {R"((<Process class_id="2" tracking_level="0" version=")\d+")",
         "Output::serialize - made by a newer Odrel: version 99, this program reads up to 1"},
        {R"((<DataSource class_id="1" tracking_level="1" version=")\d+")",
         "Tracking::serialize - made by a newer Odrel: version 99, this program reads up to 2"},
        {R"((<boost_serialization signature="serialization::archive" version=")\d+")",
         newerLibrary.c_str()},
    };
    for (const auto& newer : classes) {
        SCOPED_TRACE(newer.pattern);
        // Two digits after the dollar sign are read as the group number, so $01 is the first group
        // and 99 is plain text. Written as $199 it would be taken as group 19 followed by a 9.
        const std::string edit = edited(xml, newer.pattern, "$0199\"");
        ASSERT_NE(edit, xml);
        expectRefused(directory, edit, ProjectFile::Kind::Xml, newer.error);
    }
    Project project;
    const std::string text = storedForm(project, ProjectFile::Kind::Text);
    // The text form starts with the length of the signature, the signature and then the archive
    // version. The pattern is tied to the start of the text, and as no quote follows the number
    // here, none is put back.
    const std::string edit = edited(text, R"(^(\d+ serialization::archive )\d+)", "$0199");
    ASSERT_NE(edit, text);
    expectRefused(directory, edit, ProjectFile::Kind::Text, newerLibrary);
}

// A Record's time stamp is read only when it is a time in the form the program writes: every
// later use of it (the CSV, the Records window) reads it back.
TEST_F(ProjectTest, ARecordWhoseTimeStampIsNoTimeIsRefused) {
    RecordedProject recorded;
    // The recorded project is used because a default one holds no record and therefore has no
    // TimeStamp element to edit.
    const std::string xml = recorded.project->stored(ProjectFile::Kind::Xml);
    // The cases cover digits that form no date, hour 25, the library's word for no time, an empty
    // text, another notation, a fraction of one digit and a character left over after a valid
    // stamp.
    for (const char* stamp : {"99999999T999999", "20261221T250000", "not-a-date-time", "",
                              "2026-12-21 09:00:02", "20261221T090002.5", "20261221T090002x"}) {
        SCOPED_TRACE(stamp);
        const std::string edit = edited(xml, "<TimeStamp>[^<]*</TimeStamp>",
                                        std::string("<TimeStamp>") + stamp + "</TimeStamp>");
        ASSERT_NE(edit, xml);
        expectRefused(directory, edit, ProjectFile::Kind::Xml,
                      "Record::serialize - TimeStamp out of range");
    }
    // Stamps to the second and to the microsecond are read.
    for (const char* stamp : {"20261221T090002", "20261221T090002.040000"}) {
        const std::string edit = edited(xml, "<TimeStamp>[^<]*</TimeStamp>",
                                        std::string("<TimeStamp>") + stamp + "</TimeStamp>");
        // The edit changes the first TimeStamp in the text, which belongs to the first record of
        // the first series, so that record is the one looked at. The stamp must come back as the
        // same text and not rewritten in another form.
        const auto project = Project::read(edit, ProjectFile::Kind::Xml);
        EXPECT_EQ(
            project->getOutput().getRecording().getFinishedSeries().at(0).at(0).getTimeStamp(),
            stamp);
    }
}

namespace {

struct NotANumber {
    const char* item;
    const char* marker; // a value in range that no other number of the project has
    const char* error;
};

std::ostream& operator<<(std::ostream& out, const NotANumber& c) {
    return out << c.item;
}

class ProjectNotANumberTest : public ProjectTest, public testing::WithParamInterface<NotANumber> {};

} // namespace

// Text and XML cannot carry NaN or infinity as the program reads numbers, a binary project can:
// each range-checked number of a binary project refuses them by name.
TEST_P(ProjectNotANumberTest, ABinaryNumberThatIsNotFiniteIsRefused) {
    // The bad numbers cannot be written into the XML, so a marker is put there instead, the
    // project is read and stored as binary, and the marker's bytes then show where the number
    // lies.
    const std::string item = GetParam().item;
    const std::string xml = edited(defaultXml(), "<" + item + ">[^<]*</" + item + ">",
                                   "<" + item + ">" + GetParam().marker + "</" + item + ">");
    const auto project = Project::read(xml, ProjectFile::Kind::Xml);
    const std::string bytes = project->stored(ProjectFile::Kind::Binary);
    const double marker = std::stod(GetParam().marker);
    // The eight bytes of the double as they lie in memory, which is also how the binary form holds
    // them.
    const std::string pattern(reinterpret_cast<const char*>(&marker), sizeof marker);
    const auto at = bytes.find(pattern);
    // The marker must occur exactly once. Without the second check the patch could hit another
    // number that happens to be equal, and the message would name the wrong item.
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(pattern, at + 1), std::string::npos);
    // NaN needs a case of its own because each ordered comparison with it is false: a check that
    // asks whether the value is below the minimum or above the maximum would let it through.
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        std::string patched = bytes;
        // Overwrites exactly the bytes of the marker, so the rest of the file keeps its place and
        // the bad number is the one thing wrong with it.
        patched.replace(at, sizeof bad, reinterpret_cast<const char*>(&bad), sizeof bad);
        expectRefused(directory, patched, ProjectFile::Kind::Binary, GetParam().error);
    }
}

// The markers have many digits so that no other number in the project equals them, and they lie
// within the allowed range, or the first read would already refuse them: 12.345678, for example,
// is below the limit of 90 for Angle. Each item occurs once, so its name alone serves as the
// test's name.
INSTANTIATE_TEST_SUITE_P(
    Items, ProjectNotANumberTest,
    testing::Values(
        NotANumber{"M", "1234.5678", "Project::serialize - M out of range"},
        NotANumber{"N", "2345.6789", "Project::serialize - N out of range"},
        NotANumber{"Angle", "12.345678", "Project::serialize - Angle out of range"},
        NotANumber{"RecordingFrequency", "3.4567891",
                   "Recording::serialize - RecordingFrequency out of range"},
        NotANumber{"Threshold1", "11.234567", "Canny::serialize - Threshold1 out of range"},
        NotANumber{"Threshold2", "22.345678", "Canny::serialize - Threshold2 out of range"},
        NotANumber{"Threshold", "33.456789", "Threshold::serialize - Threshold out of range"},
        NotANumber{"ClusterDensity", "0.3456789",
                   "Tracking::serialize - ClusterDensity out of range"},
        NotANumber{"RenewalThreshold", "0.8765432",
                   "Tracking::serialize - RenewalThreshold out of range"},
        NotANumber{"Epsilon", "0.0234567", "TermCriteria::serialize - Epsilon out of range"},
        NotANumber{"OriginX", "17.654321", "WorldFrame::serialize - OriginX out of range"}),
    [](const testing::TestParamInfo<NotANumber>& info) { return info.param.item; });

// A lens model's numbers of a binary project refuse NaN and infinity by name, as the others do.
TEST_F(ProjectTest, ABinaryLensNumberThatIsNotFiniteIsRefused) {
    // The lens is set directly on the project instead of through edited XML. The two numbers with
    // many digits are the markers: 612.34567 is Fx, and 0.0456789, the second distortion value, is
    // K2.
    Project project;
    project.calibration.setLens(CameraModel(612.34567, 600.0, 320.0, 240.0,
                                            {-0.2, 0.0456789, 0.0, 0.0, 0.0}, cv::Size(640, 480)));
    const std::string bytes = project.stored(ProjectFile::Kind::Binary);
    for (const auto& [marker, error] :
         {std::make_pair(612.34567, "CameraModel::serialize - Fx out of range"),
          std::make_pair(0.0456789, "CameraModel::serialize - K2 out of range")}) {
        SCOPED_TRACE(error);
        const std::string pattern(reinterpret_cast<const char*>(&marker), sizeof marker);
        const auto at = bytes.find(pattern);
        ASSERT_NE(at, std::string::npos);
        // As before, a second occurrence would leave it open which number gets patched.
        ASSERT_EQ(bytes.find(pattern, at + 1), std::string::npos);
        const double bad = std::numeric_limits<double>::quiet_NaN();
        std::string patched = bytes;
        patched.replace(at, sizeof bad, reinterpret_cast<const char*>(&bad), sizeof bad);
        expectRefused(directory, patched, ProjectFile::Kind::Binary, error);
    }
}

// The serialization library's own texts reach the user in the program's words, naming the file
// as damaged and what is wrong where that is known.
// A loaded project knows the version that wrote it; a version text that is no version refuses
// the file.
TEST_F(ProjectTest, AProjectKnowsTheVersionThatWroteIt) {
    Project project;
    // The text is empty until a project has been read from a stored form; after that it holds the
    // version found there.
    EXPECT_EQ(project.getWrittenBy(), "");
    const std::string xml = defaultXml();
    std::unique_ptr<Project> read = Project::read(xml, ProjectFile::Kind::Xml);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getWrittenBy(), ODREL_TEST_VERSION);
    // A different program version is accepted and reported as it stands, even with a suffix such
    // as ~rc1. It does not decide whether the file can be read; the class and archive versions do
    // that.
    const std::string other =
        edited(xml, "<Version>[^<]*</Version>", "<Version>2.0.1~rc1</Version>");
    ASSERT_NE(other, xml);
    EXPECT_EQ(Project::read(other, ProjectFile::Kind::Xml)->getWrittenBy(), "2.0.1~rc1");
    // The bad texts have a space, slashes, and 33 digits. The last is made of digits alone, so it
    // is refused for its length.
    for (const char* bad : {"<Version>0.9 beta</Version>", "<Version>0.9/../x</Version>",
                            "<Version>123456789012345678901234567890123</Version>"}) {
        const std::string damaged = edited(xml, "<Version>[^<]*</Version>", bad);
        try {
            Project::read(damaged, ProjectFile::Kind::Xml);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Project::serialize - Version out of range") << bad;
        }
    }
}

TEST_F(ProjectTest, TheLibrarysErrorsAreToldAsADamagedProject) {
    Project project;
    const std::string text = project.stored(ProjectFile::Kind::Text);
    // Cut among the numbers at its end, where the reader finds no more.
    expectRefused(directory, text.substr(0, text.size() - 20), ProjectFile::Kind::Text,
                  "Application::loadProject - the project file is damaged: a value cannot be read");
    std::string binary = project.stored(ProjectFile::Kind::Binary);
    // With a length of eight bytes in front, index 8 is the signature's first character.
    binary[8] = 'X'; // inside the signature "serialization::archive"
    expectRefused(directory, binary, ProjectFile::Kind::Binary,
                  "Application::loadProject - the project file is damaged: it is not a project "
                  "file");
    const std::string xml = defaultXml();
    // Raises the stored count without adding an item. The expected message is about the limit on
    // the list, so the reader has to check the count itself and not go on reading until the
    // content runs out.
    const std::string moreSets = edited(xml, "<count>3</count>", "<count>4</count>");
    ASSERT_NE(moreSets, xml);
    expectRefused(directory, moreSets, ProjectFile::Kind::Xml,
                  "Application::loadProject - the project file is damaged: a list holds more "
                  "items than it may");
    // Gives a filter a class id that the file does not introduce, so the reader cannot tell which
    // type to create for it.
    const std::string unknown = edited(xml, R"(<Filter class_id="16" tracking_level="1")",
                                       R"(<Filter class_id="99" tracking_level="1")");
    ASSERT_NE(unknown, xml);
    expectRefused(directory, unknown, ProjectFile::Kind::Xml,
                  "Application::loadProject - the project file is damaged: it holds an object of "
                  "an unknown kind");
}

// The video is stored relative to the project file when it lies below the file's directory and
// absolute otherwise, with the frame and the original-picture switch; each kind reads them back
// as paths the program opens.
TEST_F(ProjectTest, TheVideoAndItsFrameAndTheOriginalPictureComeBackInEveryKind) {
    // Neither clip has to exist: storing and reading work on the paths and do not open the video.
    const std::string below = directory.path("videos/clip.avi");
    const std::string outside = "/usr/share/clip.avi";
    const struct {
        std::string video;
        std::string stored;
    } cases[] = {{below, "videos/clip.avi"}, {outside, outside}};
    for (const auto& item : cases)
        for (const char* name : {"p.xml", "p.txt", "p.bin"}) {
            SCOPED_TRACE(item.video + " " + name);
            Project project;
            project.setVideo(item.video, 1234);
            project.setOriginalShown(true);
            project.save(directory.path(name));
            // The stored path can be looked up as text in the XML form; for the other two kinds
            // the comparison after loading has to be enough.
            if (std::string(name) == "p.xml") {
                const std::string xml = directory.read(name);
                EXPECT_NE(xml.find("<Video>" + item.stored + "</Video>"), std::string::npos);
                EXPECT_NE(xml.find("<Frame>1234</Frame>"), std::string::npos);
            }
            std::unique_ptr<Project> loaded = Project::load(directory.path(name));
            ASSERT_NE(loaded, nullptr);
            // The paths are brought to a normal form by their text alone, so that a difference
            // such as "./" does not count and the disk is not consulted.
            EXPECT_EQ(std::filesystem::path(loaded->getVideo()).lexically_normal(),
                      std::filesystem::path(item.video).lexically_normal());
            EXPECT_EQ(loaded->getVideoFrame(), 1234);
            EXPECT_TRUE(loaded->isOriginalShown());
            // Loading must also pass the switch on to the Output, which keeps its own state, and
            // not just store it in the project.
            EXPECT_TRUE(loaded->getOutput().isOriginalShown());
        }
}

// A project without a video that shows the prepared frame keeps the form older programs read;
// a project of that form loads with no video and the original picture off.
TEST_F(ProjectTest, AProjectWithoutAVideoKeepsItsFormerForm) {
    Project project;
    // Kept whole so that the form after switching the original picture on and off again can be
    // compared with it.
    const std::string former = project.stored(ProjectFile::Kind::Xml);
    EXPECT_NE(former.find(R"(<Odrel class_id="0" tracking_level="0" version="1">)"),
              std::string::npos);
    EXPECT_EQ(former.find("<Video>"), std::string::npos);
    // The switch alone, with no video set, is enough to need version 2, because version 1 has no
    // place for it.
    project.setOriginalShown(true);
    const std::string later = project.stored(ProjectFile::Kind::Xml);
    EXPECT_NE(later.find(R"(<Odrel class_id="0" tracking_level="0" version="2">)"),
              std::string::npos);
    project.setOriginalShown(false);
    // The version follows the present content and not the history: with the switch off again, the
    // text is the same as before, character for character.
    EXPECT_EQ(project.stored(ProjectFile::Kind::Xml), former);
    std::unique_ptr<Project> loaded = Project::read(former, ProjectFile::Kind::Xml);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getVideo(), "");
    EXPECT_EQ(loaded->getVideoFrame(), 0);
    EXPECT_FALSE(loaded->isOriginalShown());
}

TEST_F(ProjectTest, AStoredFrameOrVideoOutOfRangeIsRefused) {
    Project project;
    // The path is absolute, so it is stored as given and the pattern for the Video element finds
    // it. The frame is not 0, the value of a project without a video.
    project.setVideo("/v.avi", 7);
    const std::string xml = project.stored(ProjectFile::Kind::Xml);
    // The frame cases lie just outside the range of an int that may not be negative: -1, and
    // 2147483648, which is one more than the largest 32-bit value. The video is a text of 5000
    // characters.
    const struct {
        const char* pattern;
        std::string replacement;
        const char* error;
    } cases[] = {
        {"<Frame>7</Frame>", "<Frame>-1</Frame>", "Project::serialize - Frame out of range"},
        {"<Frame>7</Frame>", "<Frame>2147483648</Frame>",
         "Project::serialize - Frame out of range"},
        {"<Video>/v.avi</Video>", "<Video>" + std::string(5000, 'v') + "</Video>",
         "Project::serialize - Video out of range"},
    };
    for (const auto& bad : cases) {
        // Shortened to 40 characters so that a failure does not print the path of 5000.
        SCOPED_TRACE(bad.replacement.substr(0, 40));
        const std::string edit = edited(xml, bad.pattern, bad.replacement);
        ASSERT_NE(edit, xml);
        expectRefused(directory, edit, ProjectFile::Kind::Xml, bad.error);
    }
    // The setter refuses a negative frame as well, but with std::out_of_range, since this is a
    // wrong argument from the caller. That type is not a std::runtime_error, which is what a bad
    // file raises.
    EXPECT_THROW(project.setVideo("/v.avi", -1), std::out_of_range);
}
