/*
 * Runs the odrel-track command line on small videos with known motion and checks its exit status,
 * both output streams and the files it leaves. The base fixture supplies a temporary directory, a
 * fixed clock and a video whose texture shifts by a constant step, so the right position in a
 * frame is plain arithmetic. Tests pass arguments to run, then cut the CSV into fields or load the
 * saved project and compare. Derived fixtures add picture sequences and chessboard videos for lens
 * calibration. Two tests also drive TrackHost frame by frame, without the command line's own
 * reading of the video.
 */
#include "app/TrackProgram.h"
#include "ChessboardRendering.h"
#include "TempDirectory.h"
#include "app/Project.h"
#include "app/TrackHost.h"
#include "geometry/CameraModel.h"
#include "geometry/Point2D.h"
#include "process/MovingTexture.h"
#include "process/records/Analysis.h"
#include "process/records/Measure.h"
#include "process/records/Record.h"
#include "process/records/Recording.h"
#include "process/records/RecordsCsv.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "TrackRun.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
// The texts of one CSV line.
using CsvLine = std::vector<std::string>;

// Frames are t = 0 to 29 in the test code, but 1 to 30 on the command line and in most messages.
// The bad input cases spell out 30, 31 and 32, so a change here must reach their texts too.
constexpr int frames = 30;
// At 25 fps a frame lasts exactly 40 ms, so frame times are whole microseconds and the time stamps
// can be compared as text.
constexpr double rate = 25.0;
// Width first: x runs below 160 and y below 120. The cases for points outside the frame sit on
// these limits.
const cv::Size size(160, 120);
// Where the texture moves in every frame.
const cv::Point2d step(0.6, 0.3);
// Largest distance in pixels of a Record from the true path, with the default filters on the
// compressed frames: measured 0.13 px.
constexpr double tolerance = 0.25;

using Outcome = TrackOutcome;

// googletest builds a new fixture for each test, so no test sees the files another one wrote.
class TrackProgramTest : public testing::Test {
protected:
    void SetUp() override {
        video = directory.path("moving.avi");
        // The offset grows from the first frame instead of adding up rounded steps. At t = 29 it
        // is (17.4, 8.7), so a point picked at 80,60 ends near 97.4,68.7, still well inside the
        // picture.
        writeVideo(video, [](int t) { return cv::Point2d(step.x * t, step.y * t); });
    }

    // frames of the texture moved by offset(t) in frame t.
    template <class Offset> void writeVideo(const std::string& file, Offset offset) const {
        // The covered, dark and sequence pictures are built with these same arguments, so a
        // position means the same piece of texture in all of them.
        const MovingTexture texture(MovingTexture::texture(240, 200, 7), size, 20);
        // Motion JPEG is lossy, which is why positions are compared with a tolerance and not
        // exactly. The writer's destructor closes the file on return, so the video is complete
        // before a run opens it.
        cv::VideoWriter writer(file, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), rate, size, true);
        for (int t = 0; t < frames; ++t)
            writer.write(texture.frame(offset(t)).get());
    }

    // Tests see a run as its user does: by exit status and by the texts of standard output and
    // standard error.
    Outcome run(const std::vector<std::string>& arguments) const {
        return TrackOutcome::of(arguments);
    }

    // Cuts a CSV into fields at every comma, without regard to quotes. An empty field inside a
    // line is kept, but one after a final comma is dropped: "a,,b" gives three fields and "a,b,"
    // gives two.
    std::vector<CsvLine> rowsOf(const std::string& csv) const {
        std::vector<CsvLine> rows;
        std::istringstream in(csv);
        std::string line;
        // The header is read and thrown away, so row 0 is the first Record. With an empty text
        // this read already fails, the loop does not start and the result is empty.
        std::getline(in, line);
        while (std::getline(in, line)) {
            CsvLine row;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, ',');)
                row.push_back(field);
            rows.push_back(row);
        }
        return rows;
    }

    // The frame column odrel-track writes for the test video, as the window does.
    RecordsCsv::VideoFrames videoFrames() const {
        RecordsCsv::VideoFrames frames;
        frames.start = now;
        frames.perSecond = rate;
        // The local variable hides the constant of the same name, hence the leading ::, which
        // finds names of the unnamed namespace as well.
        frames.count = ::frames;
        return frames;
    }

    // The clock of the analysis: every run starts at the same whole second.
    ptime now = time_from_string("2026-12-21 13:00:00");
    // The function reads now through this at each call. Members are initialised in the order of
    // their declaration, so now has to stay above the clock.
    Record::ClockOverride clock{[this] { return now; }};
    TempDirectory directory{"odrel-track"};
    std::string video;
};

// One bad command line and what must come of it. The name becomes part of the test's name, so it
// has to be unique and made of letters and digits.
struct Bad {
    const char* name;
    std::vector<std::string> arguments;
    // Status 2 goes with the usage text, status 1 with failures that show no usage, such as a
    // video that cannot be read.
    int status;
    // A part of the error line is enough here; it may stand anywhere in that line.
    const char* error;
};

class TrackProgramBadInput : public TrackProgramTest, public testing::WithParamInterface<Bad> {};

// The arguments hold placeholders because the cases are made before any fixture exists, when the
// temporary directory has no path yet. VIDEO becomes the test video and DIR/ the directory:
// "DIR/no/out.csv" turns into no/out.csv below it.
TEST_P(TrackProgramBadInput, SaysWhatIsWrongInOneLineAndWritesNoCsv) {
    const Bad& c = GetParam();
    // Serves two cases: as a project that breaks off in the middle, and as an existing file that
    // is no video.
    directory.write("damaged.xml", "<?xml version=\"1.0\"?><boost_serialization>garbage");
    directory.write("old.csv", "the good CSV of an earlier run\n");
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(argument == "VIDEO"              ? video
                            : argument.rfind("DIR/", 0) == 0 ? directory.path(argument.substr(4))
                                                             : argument);
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // Without -o the CSV goes to standard output, so a failed run must leave that stream empty.
    EXPECT_EQ(outcome.out, "");
    // One line says what is wrong; progress lines may come before it.
    const std::string::size_type at = outcome.err.rfind("Error: ");
    ASSERT_NE(at, std::string::npos) << outcome.err;
    // The error has to begin a line, either as the first text or right after the line break of a
    // progress line.
    EXPECT_TRUE(at == 0 || outcome.err[at - 1] == '\n') << outcome.err;
    // The search above came from the end and this one comes from the start. If both stop at the
    // same place, there is exactly one error.
    EXPECT_EQ(outcome.err.find("Error: "), at) << outcome.err;
    // If the text has no line break after the error, find gives npos and the length stays huge, so
    // substr takes everything up to the end.
    const std::string line = outcome.err.substr(at, outcome.err.find('\n', at) - at);
    EXPECT_NE(line.find(c.error), std::string::npos) << line;
    // The usage text comes with a bad command line only.
    EXPECT_EQ(outcome.err.find("\nUsage: odrel-track") != std::string::npos, c.status == 2)
        << outcome.err;
    EXPECT_EQ(directory.read("old.csv"), "the good CSV of an earlier run\n");
}

// Several cases sit right on a limit: x = 160 and y = 120 are the first values outside a 160x120
// frame, 31 is the first frame after the last, and 0 is one before the first. In BadNumber the
// last character of "10,1O" is the letter O, so the text starts like a number but is none.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackProgramBadInput,
    testing::Values(
        Bad{"Nothing", {}, 2, "no point"}, Bad{"NoPoint", {"VIDEO"}, 2, "no point"},
        Bad{"NoVideo", {"--point", "10,10"}, 2, "no video"},
        Bad{"BadNumber", {"--point", "10,1O", "VIDEO"}, 2, "is not X,Y"},
        Bad{"BadFrame", {"--point", "10,10@x", "VIDEO"}, 2, "not a frame number"},
        Bad{"FrameZero",
            {"--point", "10,10@0", "VIDEO"},
            2,
            "Error: --point \"10,10@0\": frames count from 1"},
        Bad{"UnknownOption", {"--point", "10,10", "--fast", "VIDEO"}, 2, "unknown option"},
        Bad{"SaveOfNoKind", {"--point", "10,10", "--save", "DIR/out.dat", "VIDEO"}, 2, "--save"},
        Bad{"PointRightOfTheFrame", {"--point", "160,10", "VIDEO"}, 2, "outside the frame"},
        Bad{"PointBelowTheFrame", {"--point", "10,120", "VIDEO"}, 2, "outside the frame"},
        Bad{"PointLeftOfTheFrame", {"--point", "-0.5,10", "VIDEO"}, 2, "outside the frame"},
        Bad{"FrameAfterTheVideo",
            {"--point", "10,10@31", "VIDEO"},
            2,
            "the video has 30 frames (1 to 30): no frame 31"},
        Bad{"SecondPointOutsideTheFrame",
            {"--point", "10,10", "--point", "10,130", "VIDEO"},
            2,
            "the point P2 10,130 lies outside the frame"},
        Bad{"SecondPointAfterTheVideo",
            {"--point", "10,10", "--point", "20,20@32", "VIDEO"},
            2,
            "no frame 32"},
        Bad{"MeasureOfAPointNotGiven",
            {"--point", "10,10", "--point", "20,20", "--angle", "1,2,3", "VIDEO"},
            2,
            "there is no point 3"},
        Bad{"MissingVideo", {"--point", "10,10", "DIR/none.avi"}, 1, "Cannot read the video"},
        Bad{"NoVideoFile", {"--point", "10,10", "DIR/damaged.xml"}, 1, "Cannot read the video"},
        Bad{"MissingProject",
            {"--project", "DIR/none.xml", "--point", "10,10", "VIDEO"},
            1,
            "Cannot read the project"},
        Bad{"DamagedProject",
            {"--project", "DIR/damaged.xml", "--point", "10,10", "VIDEO"},
            1,
            "damaged"},
        Bad{"UnwritableCsv",
            {"--point", "80,60", "-o", "DIR/no/out.csv", "VIDEO"},
            2,
            "the directory of -o does not exist"}),
    [](const testing::TestParamInfo<Bad>& info) { return std::string(info.param.name); });

// Help that was asked for is a result, not an error: it goes to standard output with status 0. The
// usage after a bad command line goes to standard error instead.
TEST_F(TrackProgramTest, HelpGoesToStandardOutput) {
    const Outcome outcome = run({"--help"});
    EXPECT_EQ(outcome.status, 0);
    // rfind with position 0 can match nowhere but at the start, so this asks whether the text
    // starts with the usage.
    EXPECT_EQ(outcome.out.rfind("Usage: odrel-track", 0), 0u);
    EXPECT_EQ(outcome.err, "");
}

// The version and the libraries' go to standard output; no video is read, none is needed.
TEST_F(TrackProgramTest, VersionGoesToStandardOutput) {
    const Outcome outcome = run({"--version"});
    EXPECT_EQ(outcome.status, 0);
    // ODREL_TEST_VERSION has to be a string literal, since it is joined with its neighbours when
    // the test is compiled.
    EXPECT_EQ(outcome.out.rfind("Odrel V" ODREL_TEST_VERSION "\nBuilt with OpenCV ", 0), 0u)
        << outcome.out;
    EXPECT_NE(outcome.out.find(", Boost "), std::string::npos);
    EXPECT_EQ(outcome.out.back(), '\n');
    EXPECT_EQ(outcome.err, "");
}

// With --every-frame row t belongs to frame t, and its time is t / 25 s from the video, however
// fast the run itself goes.
TEST_F(TrackProgramTest, FollowsTheTextureInTheVideosOwnTime) {
    const Outcome outcome = run({"--point", "80,60", "--every-frame", "--quiet", video});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const std::vector<CsvLine> rows = rowsOf(outcome.out);
    // This has to stop the test when it fails, because the loop below indexes 30 rows.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(frames));
    for (int t = 0; t < frames; ++t) {
        // The first columns are series, record number, time stamp, seconds, x, y and distance.
        // Records count from 1, so frame t is Record t + 1.
        const CsvLine& row = rows[t];
        EXPECT_EQ(row[0], "1");
        EXPECT_EQ(row[1], std::to_string(t + 1));
        EXPECT_NEAR(std::stod(row[3]), t / rate, 1e-6);
        EXPECT_NEAR(std::stod(row[4]), 80 + step.x * t, tolerance) << "frame " << t;
        EXPECT_NEAR(std::stod(row[5]), 60 + step.y * t, tolerance) << "frame " << t;
    }
    // A whole second is written without a fraction. The next frame comes 1 / 25 s later and has
    // six digits of it, .040000.
    EXPECT_EQ(rows[0][2], "20261221T130000");
    EXPECT_EQ(rows[1][2], "20261221T130000.040000");
}

// --all-digits writes the same Records with the positions and distances as computed, which the
// default's four decimals round.
TEST_F(TrackProgramTest, AllDigitsWritesWhatFourDecimalsRound) {
    const std::vector<CsvLine> four =
        rowsOf(run({"--point", "80,60", "--every-frame", "--quiet", video}).out);
    const std::vector<CsvLine> all =
        rowsOf(run({"--point", "80,60", "--every-frame", "--all-digits", "--quiet", video}).out);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(frames));
    ASSERT_EQ(four.size(), all.size());
    bool moreDigits = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Series, record, stamp and time must be the same text in both forms; only the columns
        // from 4 on may differ.
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(four[i][column], all[i][column]) << i;
        for (int column = 4; column < 7; ++column) {
            // Rounding to four decimals moves a value by at most half of the last one, 0.00005.
            // The 1e-12 leaves room for the error of the double arithmetic.
            EXPECT_NEAR(std::stod(four[i][column]), std::stod(all[i][column]), 0.5e-4 + 1e-12) << i;
            const std::string::size_type point = four[i][column].find('.');
            // The size minus the place of the point counts the point and the decimals: "80.1234"
            // gives 7 - 2 = 5. A value without a point, such as 80, passes too.
            EXPECT_TRUE(point == std::string::npos || four[i][column].size() - point <= 5)
                << four[i][column];
            // At least four more characters in one field are enough for the test. Not every field
            // can have them: the picked position is 80 in both forms.
            moreDigits = moreDigits || all[i][column].size() > four[i][column].size() + 3;
        }
    }
    EXPECT_TRUE(moreDigits);
}

// The offset is zero in each frame, so the texture stands still for the whole video and movement
// cannot be what makes a Record.
TEST_F(TrackProgramTest, EveryFrameRecordsAStillPointToo) {
    const std::string still = directory.path("still.avi");
    writeVideo(still, [](int) { return cv::Point2d(0, 0); });
    const std::vector<CsvLine> every =
        rowsOf(run({"--point", "80,60", "--every-frame", "--quiet", still}).out);
    EXPECT_EQ(every.size(), static_cast<std::size_t>(frames));
    // The recording itself records only a point that moved: none here.
    const Outcome plain = run({"--point", "80,60", still});
    EXPECT_EQ(plain.status, 0) << plain.err;
    // rowsOf gives no rows for a lone header as well as for an empty text, so this does not say
    // whether a header was written.
    EXPECT_TRUE(rowsOf(plain.out).empty());
    // Not an error, but said.
    EXPECT_NE(plain.err.find("odrel-track: no Records: "), std::string::npos) << plain.err;
    EXPECT_EQ(plain.err.find("Error"), std::string::npos) << plain.err;
}

TEST_F(TrackProgramTest, TheProjectSetsTheRecordingAndIsSavedWithTheRecords) {
    {
        // The Project is gone when the block ends, so its frequency can reach the run through the
        // saved file alone.
        Project setUp;
        setUp.getOutput().getRecording().setRecordingFrequency(5.0);
        setUp.save(directory.path("set-up.xml"));
    }
    const Outcome outcome =
        run({"--project", directory.path("set-up.xml"), "--point", "80,60", "-o",
             directory.path("out.csv"), "--save", directory.path("measured.xml"), video});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // With -o the CSV goes to the file, and standard output stays empty.
    EXPECT_EQ(outcome.out, "");
    const std::vector<CsvLine> rows = rowsOf(directory.read("out.csv"));
    // Five a second: frames 0, 5, 10, 15, 20 and 25.
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(std::stod(rows[i][3]), 0.2 * i, 1e-6);
    std::unique_ptr<Project> saved = Project::load(directory.path("measured.xml"));
    ASSERT_TRUE(saved);
    const Recording& recording = saved->getOutput().getRecording();
    EXPECT_EQ(recording.getRecordingFrequency(), 5.0);
    // The CSV is made a second time from the Records in the saved project. Equal texts show that
    // saving and loading lost nothing the CSV shows. The analysis and calibration are the plain
    // ones, as neither the project nor an option set any.
    std::ostringstream again;
    RecordsCsv::write(again, recording.getFinishedSeries(), recording.getCurrentSeries(),
                      saved->scale, Analysis(), Calibration(), RecordColumns::Form(),
                      videoFrames());
    EXPECT_EQ(again.str(), directory.read("out.csv"));
    // Progress went to standard error as lines, then the summary.
    EXPECT_NE(outcome.err.find("odrel-track: 100 % (30/30 frames"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("odrel-track: 30 frames in "), std::string::npos) << outcome.err;
}

// --every-frame is a choice for this run. It must not turn up in the saved project as a recording
// frequency.
TEST_F(TrackProgramTest, EveryFrameLeavesTheSavedSettingsAsTheyWere) {
    ASSERT_EQ(run({"--point", "80,60", "--every-frame", "--quiet", "--save",
                   directory.path("measured.xml"), video})
                  .status,
              0);
    std::unique_ptr<Project> saved = Project::load(directory.path("measured.xml"));
    ASSERT_TRUE(saved);
    // No project was given, so the value to find is the one a new Project starts with.
    EXPECT_EQ(saved->getOutput().getRecording().getRecordingFrequency(),
              Project().getOutput().getRecording().getRecordingFrequency());
    const Recording& recording = saved->getOutput().getRecording();
    // The Records have to come back as one finished series that holds all 30 frames.
    ASSERT_EQ(recording.getFinishedSeries().size(), 1u);
    EXPECT_EQ(recording.getFinishedSeries()[0].size(), static_cast<std::size_t>(frames));
}

// @11 is the window's "frame 11": the video's eleventh frame, 0.4 s into it at 25 fps.
TEST_F(TrackProgramTest, ThePointIsPickedAtTheFrameNamed) {
    const Outcome outcome = run({"--point", "80,60@11", "--every-frame", "--quiet", video});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<CsvLine> rows = rowsOf(outcome.out);
    // Frames 11 to 30 make 20 Records, as the frame of the pick is recorded too.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(frames - 10));
    EXPECT_EQ(rows[0][2], "20261221T130000.400000");
    // The first Record is the pick itself and not a measurement, so it is compared as text,
    // without a tolerance.
    EXPECT_EQ(rows[0][4], "80");
    // The pick was at t = 10 and the last frame is t = 29. The texture made 19 steps in between,
    // so x should be near 80 + 0.6 * 19 = 91.4.
    EXPECT_NEAR(std::stod(rows.back()[4]), 80 + step.x * (frames - 11), tolerance);
}

// Where the texture puts the point picked at pick in frame pickFrame, in frame t.
Point2D truth(const Point2D& pick, int pickFrame, int t) {
    // Both frame numbers count from 0, unlike those on the command line. A pick at 50,40 in frame
    // 12 is expected at 51.8,40.9 in frame 15, three steps on.
    return Point2D(pick.getX() + step.x * (t - pickFrame), pick.getY() + step.y * (t - pickFrame));
}

// Points get their numbers from the order of the --point options: 80,60 is P1 and 50,40 is P2. The
// measures name them by these numbers.
TEST_F(TrackProgramTest, TwoPointsAreFollowedAndSavedWithTheirMeasures) {
    const std::string saved = directory.path("measured.xml");
    const Outcome outcome =
        run({"--point", "80,60", "--point", "50,40", "--every-frame", "--distance", "1,2",
             "--strain", "2,1:30", "--angle", "1,2", "--derivatives", "--window", "5", "--quiet",
             "--save", saved, video});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::unique_ptr<Project> project = Project::load(saved);
    ASSERT_TRUE(project);
    const Analysis& analysis = project->analysis;
    // The order of the options and of the points within one is kept, so "2,1" must not come back
    // as 1, 2. The 30 after the colon is the last argument of the strain, and --angle with two
    // points gives an Inclination.
    const std::vector<Measure> measures{Measure(Measure::Kind::Distance, 1, 2),
                                        Measure(Measure::Kind::Strain, 2, 1, 0, 30.0),
                                        Measure(Measure::Kind::Inclination, 1, 2)};
    EXPECT_EQ(analysis.getMeasures(), measures);
    EXPECT_TRUE(analysis.areDerivativesEnabled());
    EXPECT_EQ(analysis.getWindow(), 5u);
    // No option here sets the order, so this is the value a run uses by default.
    EXPECT_EQ(analysis.getOrder(), 2u);
    const Recording& recording = project->getOutput().getRecording();
    ASSERT_EQ(recording.getFinishedSeries().size(), 1u);
    const Recording::Series& series = recording.getFinishedSeries()[0];
    ASSERT_EQ(series.size(), static_cast<std::size_t>(frames));
    for (int t = 0; t < frames; ++t) {
        ASSERT_EQ(series[t].getPointCount(), 2u) << "frame " << t;
        for (const auto& [number, pick] :
             {std::make_pair(1u, Point2D(80, 60)), std::make_pair(2u, Point2D(50, 40))}) {
            Point2D found;
            // findPoint tells whether the Record holds the point and puts its position into found,
            // which is read only after a true result.
            ASSERT_TRUE(series[t].findPoint(number, found)) << "P" << number << " frame " << t;
            const Point2D expected = truth(pick, 0, t);
            EXPECT_NEAR(found.getX(), expected.getX(), tolerance) << "P" << number << " " << t;
            EXPECT_NEAR(found.getY(), expected.getY(), tolerance) << "P" << number << " " << t;
        }
    }
}

// The CSV of two points and a strain equals what the window's export writes of the same Records
// (RecordsCsv with the project's scale, analysis and calibration), and its length units follow the
// project's scale, not its inverse, whatever the scale's angle.
TEST_F(TrackProgramTest, TwoPointsAndAStrainWriteTheWindowsCsvInTheProjectsScale) {
    // With this scale 10 px are 2.25 length units. Its inverse, 1600 / 360, would give 44.4, far
    // outside the tolerances below, so a swap of the two cannot pass.
    Project setUp;
    setUp.scale.m = 360; // 0.225 length units a pixel
    setUp.scale.n = 1600;
    setUp.scale.angle = 30;
    setUp.save(directory.path("set-up.xml"));
    const std::string saved = directory.path("measured.xml");
    const Outcome outcome =
        run({"--project", directory.path("set-up.xml"), "--point", "80,60", "--point", "50,40",
             "--every-frame", "--strain", "1,2", "--distance", "1,2", "--quiet", "-o",
             directory.path("out.csv"), "--save", saved, video});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::unique_ptr<Project> project = Project::load(saved);
    ASSERT_TRUE(project);
    const Recording& recording = project->getOutput().getRecording();
    std::ostringstream window;
    RecordsCsv::write(window, recording.getFinishedSeries(), recording.getCurrentSeries(),
                      project->scale, project->analysis, project->calibration,
                      RecordColumns::Form(), videoFrames());
    const std::string csv = directory.read("out.csv");
    EXPECT_EQ(csv, window.str());
    const std::string header = csv.substr(0, csv.find('\n'));
    // This header also fixes the column numbers used below: 4 to 6 belong to P1, 7 to 9 to P2, 10
    // is the strain, 11 and 12 are the distance in pixels and in length units. The strain comes
    // first because its option did.
    EXPECT_EQ(header, "series,record,time stamp,time [s],P1 x [px],P1 y [px],P1 distance [length "
                      "unit],P2 x [px],P2 y [px],P2 distance [length unit],P1-P2 strain [µε],"
                      "P1-P2 distance [px],P1-P2 distance [length unit],frame");
    const std::vector<CsvLine> rows = rowsOf(csv);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(frames));
    // The picks are 30 px and 20 px apart in x and y, so the first distance is 36.06 px.
    const double first = std::hypot(30.0, 20.0);
    for (const CsvLine& row : rows) {
        // Computed from coordinates already rounded to four decimals. The differences in x and y
        // can each be off by 0.0001, their hypotenuse by 0.00014, and the distance column by
        // another 0.00005 of its own. That makes 0.00019, just inside the 2e-4 allowed below.
        const double pixels = std::hypot(std::stod(row[4]) - std::stod(row[7]),
                                         std::stod(row[5]) - std::stod(row[8]));
        // The texture moves both points alike: the distance stays, to the CSV's four decimals.
        EXPECT_NEAR(std::stod(row[11]), pixels, 2e-4);
        EXPECT_NEAR(std::stod(row[12]), pixels * 0.225, 2e-4);
        // Against the distance of the picks, to what the four decimals leave: a few µε.
        EXPECT_NEAR(std::stod(row[10]), (pixels - first) / first * 1e6, 10);
        // The distance column of a point is measured from its pick in a straight line, here 80,60,
        // and not from the frame before.
        const double moved = std::hypot(std::stod(row[4]) - 80, std::stod(row[5]) - 60);
        EXPECT_NEAR(std::stod(row[6]), moved * 0.225, 2e-4);
    }
    // If the point stood still, the comparisons above would hold with zeros. It should have moved
    // 19.45 px by the last frame, about 4.4 length units.
    EXPECT_GT(std::stod(rows.back()[6]), 1.0);
}

TEST_F(TrackProgramTest, APointOfALaterFrameJoinsTheRecordsThere) {
    const std::string saved = directory.path("measured.xml");
    // The frames of the picks count from 1: @3 and @13 are the video's frames t = 2 and 12.
    const Outcome outcome = run({"--point", "80,60@3", "--point", "50,40@13", "--every-frame",
                                 "--quiet", "--save", saved, video});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::unique_ptr<Project> project = Project::load(saved);
    ASSERT_TRUE(project);
    const Recording& recording = project->getOutput().getRecording();
    ASSERT_EQ(recording.getFinishedSeries().size(), 1u);
    const Recording::Series& series = recording.getFinishedSeries()[0];
    // The Records begin with the first pick at t = 2, so there are 28. The second point joins this
    // series and does not start a new one.
    ASSERT_EQ(series.size(), static_cast<std::size_t>(frames - 2));
    for (int t = 2; t < frames; ++t) {
        // Record 0 belongs to frame 2, hence the shift by two.
        const Record& record = series[t - 2];
        Point2D found;
        ASSERT_TRUE(record.findPoint(1, found)) << "frame " << t;
        EXPECT_NEAR(found.getX(), truth(Point2D(80, 60), 2, t).getX(), tolerance) << t;
        const bool held = record.findPoint(2, found);
        // P2 must be absent before its own frame and present from that frame on, without gaps.
        EXPECT_EQ(held, t >= 12) << "frame " << t;
        if (held) {
            EXPECT_NEAR(found.getX(), truth(Point2D(50, 40), 12, t).getX(), tolerance) << t;
            EXPECT_NEAR(found.getY(), truth(Point2D(50, 40), 12, t).getY(), tolerance) << t;
        }
    }
    // Picked where it was named, at the frame where it was named.
    Point2D first;
    // Record 10 is frame 12, the one P2 was picked in. Its position is the pick itself and so is
    // compared exactly.
    ASSERT_TRUE(series[10].findPoint(2, first));
    EXPECT_EQ(first.getX(), 50);
    EXPECT_EQ(first.getY(), 40);
}

// P2 is covered by a flat patch from t = 15 on, the window's frame 16: it is lost there and told,
// and P1 goes on to the end of the video with the Records.
TEST_F(TrackProgramTest, APointLostWhileAnotherGoesOnIsToldAndTheRecordsGoOn) {
    const std::string covered = directory.path("covered.avi");
    {
        const MovingTexture texture(MovingTexture::texture(240, 200, 7), size, 20);
        // The writer lives in a block of its own so that its destructor closes the file before the
        // run reads it.
        cv::VideoWriter writer(covered, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), rate, size, true);
        for (int t = 0; t < frames; ++t) {
            // Copies of a cv::Mat share their pixels; clone() gives the patch a picture of its own
            // to be drawn on.
            cv::Mat frame = texture.frame(cv::Point2d(step.x * t, step.y * t)).get().clone();
            // The patch covers x from 20 to 79 and y from 10 to 69. At t = 15 P2 should be at
            // 59,44.5, inside it, and P1 at 129,84.5, well outside. The even grey leaves nothing
            // of the texture to follow.
            if (t >= 15)
                frame(cv::Rect(20, 10, 60, 60)).setTo(cv::Scalar::all(128));
            writer.write(frame);
        }
    }
    const std::string saved = directory.path("measured.xml");
    const Outcome outcome =
        run({"--point", "120,80", "--point", "50,40", "--every-frame", "--save", saved, covered});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("odrel-track: the point P2 was lost at frame 16\n"),
              std::string::npos)
        << outcome.err;
    // These words belong to the message of a run whose Records stop early, as when the frame size
    // changes. Losing one of two points must not bring them up.
    EXPECT_EQ(outcome.err.find("the Records end there"), std::string::npos) << outcome.err;
    std::unique_ptr<Project> project = Project::load(saved);
    ASSERT_TRUE(project);
    const Recording& recording = project->getOutput().getRecording();
    ASSERT_EQ(recording.getFinishedSeries().size(), 1u);
    const Recording::Series& series = recording.getFinishedSeries()[0];
    ASSERT_EQ(series.size(), static_cast<std::size_t>(frames));
    for (int t = 0; t < frames; ++t) {
        Point2D found;
        EXPECT_TRUE(series[t].findPoint(1, found)) << t;
        EXPECT_NEAR(found.getX(), truth(Point2D(120, 80), 0, t).getX(), tolerance) << t;
        EXPECT_EQ(series[t].findPoint(2, found), t < 15) << t;
    }
}

// One output that cannot be written. There is no status because all cases expect the same one, and
// the error is the text that follows "Error: " directly.
struct BadOutput {
    const char* name;
    std::vector<std::string> arguments;
    const char* error;
};

class TrackProgramBadOutput : public TrackProgramTest,
                              public testing::WithParamInterface<BadOutput> {};

// An output that cannot be written is refused before the video is read: no frame's progress is
// told, and nothing is written anywhere.
TEST_P(TrackProgramBadOutput, IsRefusedBeforeAnyFrameIsRead) {
    // A path that leads through a plain file fails for every user, whatever the permissions are.
    directory.write("blocker", "a file, not a directory\n");
    // The point and the video are good ones, so the output is the one thing wrong with the command
    // line.
    std::vector<std::string> arguments{"--point", "80,60"};
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument.rfind("DIR/", 0) == 0 ? directory.path(argument.substr(4))
                                                           : argument);
    arguments.push_back(video);
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, TrackProgram::badCommandLine);
    EXPECT_EQ(outcome.out, "");
    // The message has to be the very first text on standard error, which leaves no room for
    // progress before it.
    EXPECT_EQ(outcome.err.rfind(std::string("Error: ") + GetParam().error, 0), 0u) << outcome.err;
    // Nothing of a run (progress, summary: lines "odrel-track: ..."); the usage names --frames.
    EXPECT_EQ(outcome.err.find("odrel-track: "), std::string::npos) << outcome.err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path("")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>({"blocker", "moving.avi"}));
}

// SaveInAMissingDirectory pairs a good -o with a bad --save: both have to be checked before either
// is made, or out.csv would be left behind. "DIR/" alone becomes the path of the temporary
// directory itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackProgramBadOutput,
    testing::Values(BadOutput{"CsvInAMissingDirectory",
                              {"-o", "DIR/no/out.csv"},
                              "the directory of -o does not exist"},
                    BadOutput{"CsvUnderAFile",
                              {"-o", "DIR/blocker/out.csv"},
                              "the directory of -o does not exist"},
                    BadOutput{"CsvNamingADirectory", {"-o", "DIR/"}, "-o names a directory"},
                    // Nobody, root neither, makes a file in /proc.
                    BadOutput{"CsvInAnUnwritableDirectory",
                              {"-o", "/proc/odrel-track.csv"},
                              "the directory of -o cannot be written: \"/proc\""},
                    BadOutput{"SaveInAMissingDirectory",
                              {"-o", "DIR/out.csv", "--save", "DIR/no/out.xml"},
                              "the directory of --save does not exist"},
                    BadOutput{"SaveInAnUnwritableDirectory",
                              {"--save", "/proc/odrel-track.xml"},
                              "the directory of --save cannot be written"}),
    [](const testing::TestParamInfo<BadOutput>& info) { return std::string(info.param.name); });

// The first frame shows the texture, so the point can be picked, and the 29 frames after it are
// black, so it is lost at once.
TEST_F(TrackProgramTest, APointLostBeforeItsFirstRecordFails) {
    const std::string dark = directory.path("dark.avi");
    {
        const MovingTexture texture(MovingTexture::texture(240, 200, 7), size, 20);
        cv::VideoWriter writer(dark, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), rate, size, true);
        writer.write(texture.frame(cv::Point2d(0, 0)).get());
        for (int t = 1; t < frames; ++t)
            writer.write(cv::Mat(size, CV_8UC3, cv::Scalar::all(0)));
    }
    // The earlier CSV stands at the very path given to -o. A run that ends without a Record must
    // leave it as it was.
    directory.write("old.csv", "good\n");
    // --every-frame is left out on purpose: with it the frame of the pick would be a Record
    // already, and the loss would come after the first one.
    const Outcome outcome = run({"--point", "80,60", "-o", directory.path("old.csv"), dark});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("Error: The point was lost at frame 2, before its first Record"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(directory.read("old.csv"), "good\n");
}

// The image recording records the frames as decoded, not as the chain leaves them (filtered,
// drawn on).
TEST_F(TrackProgramTest, TheImageRecordingGetsTheFramesAsDecoded) {
    {
        Project setUp;
        Recording& recording = setUp.getOutput().getRecording();
        // A frequency equal to the frame rate makes no frame wait, so the pictures follow the
        // video one by one.
        recording.setRecordingFrequency(rate);
        recording.setImageRecordingEnabled(true);
        // PNG keeps pixels exactly, which the comparison without tolerance at the end depends on.
        recording.setRecordingType("png");
        recording.setRecordingDir(directory.path("pictures"));
        setUp.save(directory.path("set-up.xml"));
    }
    std::filesystem::create_directories(directory.path("pictures"));
    ASSERT_EQ(run({"--project", directory.path("set-up.xml"), "--point", "80,60", "--quiet", video})
                  .status,
              0);
    // The series' second Record (frame 1) starts the pictures with its frame twice; the third
    // picture is frame 2.
    const std::string third = directory.path("pictures/20261221T130000_000003.png");
    const cv::Mat recorded = cv::imread(third, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(recorded.empty()) << third;
    // JPEG decoders may differ in the last level of a pixel and the comparison allows no
    // difference, so the backend is named and not left to OpenCV's choice.
    cv::VideoCapture capture(video, cv::CAP_FFMPEG);
    cv::Mat decoded;
    // Each read replaces the picture before it, so after three reads decoded holds frame 2.
    for (int t = 0; t <= 2; ++t)
        ASSERT_TRUE(capture.read(decoded));
    // NORM_INF is the largest difference in any pixel and channel, so 0 means equal pictures.
    // cv::norm throws if their size or type differ.
    EXPECT_EQ(cv::norm(recorded, decoded, cv::NORM_INF), 0.0);
}

// A recording directory that cannot be written stops the pictures, not the Records: the cause
// reaches standard error and the exit status says the run was not complete.
TEST_F(TrackProgramTest, AnImageRecordingThatStopsIsToldAndTheRunIsIncomplete) {
    // The recording directory is set below this file, so it cannot be created by any user.
    directory.write("blocker", "a file, not a directory\n");
    {
        Project setUp;
        Recording& recording = setUp.getOutput().getRecording();
        recording.setRecordingFrequency(rate);
        recording.setImageRecordingEnabled(true);
        recording.setRecordingType("png");
        recording.setRecordingDir(directory.path("blocker/pictures"));
        setUp.save(directory.path("set-up.xml"));
    }
    // The run is --quiet, so the test also holds that such a message is told in spite of it.
    const Outcome outcome =
        run({"--project", directory.path("set-up.xml"), "--point", "80,60", "--quiet", video});
    EXPECT_EQ(outcome.status, TrackProgram::incomplete);
    const std::string told = "odrel-track: Recording - Image recording stopped for this series: ";
    const std::string::size_type at = outcome.err.find(told);
    ASSERT_NE(at, std::string::npos) << outcome.err;
    // The cause follows on the same line.
    EXPECT_GT(outcome.err.find('\n', at), at + told.size()) << outcome.err;
    // The search starts one character after the first match. The recording goes on for all the
    // frames, and the message must not come again with each of them.
    EXPECT_EQ(outcome.err.find(told, at + 1), std::string::npos) << "told twice: " << outcome.err;
    // The Records have to be complete, one for each of the 30 frames, although the pictures
    // stopped.
    EXPECT_EQ(rowsOf(outcome.out).size(), std::size_t(frames));
}

class TrackProgramSequenceTest : public TrackProgramTest {
protected:
    // The texture's frames as a picture sequence at 1 frame per second, as the image recording
    // names it.
    void writeSequence() const {
        const MovingTexture texture(MovingTexture::texture(240, 200, 7), size, 20);
        // ASSERT_TRUE leaves this function only, not the test that called it, and can be used here
        // because the function returns void.
        for (int t = 0; t < frames; ++t)
            ASSERT_TRUE(
                cv::imwrite(name(t), texture.frame(cv::Point2d(step.x * t, step.y * t)).get()));
    }
    // The index counts from 0 like t, the number in the name from 1: name(0) is run_000001.png and
    // name(12) is run_000013.png.
    std::string name(int index) const {
        char text[32];
        std::snprintf(text, sizeof text, "run_%06d.png", index + 1);
        return directory.path(text);
    }
};

// A missing picture is told and the frames after it are analysed, each at its own number's time.
TEST_F(TrackProgramSequenceTest, AMissingPictureIsToldAndTheFramesAfterItAreAnalysed) {
    writeSequence();
    // The picture of frame t = 12 goes. The message must name run_000013.png as missing and
    // run_000014.png as the next.
    std::filesystem::remove(name(12));
    // The first picture's name stands for the whole sequence.
    const Outcome outcome = run({"--point", "80,60", "--every-frame", "--quiet", name(0)});
    // A gap alone does not make a run incomplete, unlike a change of the frame size.
    EXPECT_EQ(outcome.status, TrackProgram::success) << outcome.err;
    EXPECT_NE(outcome.err.find("odrel-track: VideoFileCapture - The picture \"" + name(12) +
                               "\" is missing: the sequence goes on with \"" + name(13) + "\"\n"),
              std::string::npos)
        << outcome.err;
    const std::vector<CsvLine> rows = rowsOf(outcome.out);
    // Row 11 is still frame 11, but row 12 is frame 13. From the gap on, the row number and the
    // frame number differ by one.
    ASSERT_EQ(rows.size(), std::size_t(frames - 1));
    // The time column: seconds from the first Record, one a frame; the gap keeps its second.
    EXPECT_EQ(std::stod(rows[11][3]), 11.0);
    EXPECT_EQ(std::stod(rows[12][3]), 13.0);
    EXPECT_EQ(std::stod(rows.back()[3]), frames - 1.0);
}

// Frames of another size end the analysis there: the Records before them are written, the error
// reaches standard error, and the exit status says the run was not complete.
TEST_F(TrackProgramSequenceTest, AFrameSizeChangeEndsTheRecordsThereAndTheRunIsIncomplete) {
    writeSequence();
    // cv::Mat takes rows before columns, so this picture is 160 wide and 60 high. It replaces the
    // one with index 20, which leaves the 20 frames before it for the Records.
    ASSERT_TRUE(
        cv::imwrite(name(20), cv::Mat(size.height / 2, size.width, CV_8UC3, cv::Scalar::all(90))));
    const std::string csv = directory.path("out.csv");
    const Outcome outcome = run({"--point", "80,60", "--every-frame", "-o", csv, name(0)});
    EXPECT_EQ(outcome.status, TrackProgram::incomplete) << outcome.err;
    EXPECT_NE(outcome.err.find("odrel-track: VideoFileCapture - The video's frame size changed at "
                               "frame 20: 160x120 to 160x60; the Records end there\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(rowsOf(directory.read("out.csv")).size(), std::size_t(20));
}

// The analysis decodes ahead on a thread of its own; the Records are those of the frames read
// one by one on the analysing thread, to the last digit.
TEST_F(TrackProgramTest, TheSameRecordsAsFramesReadOneByOne) {
    {
        Project setUp;
        setUp.getOutput().getRecording().setRecordingFrequency(rate);
        setUp.save(directory.path("set-up.xml"));
    }
    const Outcome outcome = run(
        {"--project", directory.path("set-up.xml"), "--point", "80.5,60.25@4", "--quiet", video});
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    // The expected Records come from a second analysis with the same set-up file. It is loaded
    // afresh, so both start from equal settings.
    std::unique_ptr<Project> loaded = Project::load(directory.path("set-up.xml"));
    ASSERT_TRUE(loaded);
    Project& project = *loaded;
    TrackHost host(project);
    cv::VideoCapture capture(video, cv::CAP_FFMPEG);
    cv::Mat pixels;
    for (int t = 0; capture.read(pixels); ++t) {
        // The pick @4 is t = 3. The three frames before it still have to be read to move the
        // capture on, but they do not go into the chain.
        if (t < 3)
            continue;
        // read() fills the same pixels again for the next frame, so the chain gets a copy.
        Image frame(pixels.clone());
        // The time counts from the fixed clock and the first frame of the video, not from the
        // pick: frame 3 is at 3 * 1000000 / 25 = 120000 µs.
        frame.setTime(now + boost::posix_time::microseconds(std::llround(t * 1e6 / rate)));
        host.getImage().swap(frame);
        host.processImage();
        // The point is set after its own frame went through the chain, and the frames from t = 4
        // on follow it.
        if (t == 3)
            host.setPoint(Point2D(80.5, 60.25));
    }
    const Recording& recording = project.getOutput().getRecording();
    std::ostringstream expected;
    RecordsCsv::write(expected, recording.getFinishedSeries(), recording.getCurrentSeries(),
                      project.scale, Analysis(), Calibration(), RecordColumns::Form(),
                      videoFrames());
    // Two CSVs without Records would be equal as well, so the 27 rows are checked first.
    EXPECT_EQ(rowsOf(expected.str()).size(), static_cast<std::size_t>(frames - 3));
    EXPECT_EQ(outcome.out, expected.str());
}

// Two chains in one process, each with the scale of its own project, run frame by frame side by
// side: each measures with its own scale, whichever was set up last, and its CSV is made after
// both are done.
TEST_F(TrackProgramTest, TwoChainsInOneProcessMeasureWithTheirOwnScales) {
    // Both projects are declared outside the block, so they outlive the hosts that work on them
    // and still hold the Records when the CSVs are made.
    Project narrow;
    Project wide;
    wide.scale.m = 360; // for 1600 px: three times the default's length units per pixel
    for (Project* project : {&narrow, &wide})
        project->getOutput().getRecording().setRecordingFrequency(rate);
    {
        TrackHost narrowHost(narrow);
        TrackHost wideHost(wide);
        cv::VideoCapture capture(video, cv::CAP_FFMPEG);
        cv::Mat pixels;
        // A frame goes to both hosts before the next one is read. Any setting shared between the
        // chains would thus be used by both in turn and show up in the distances.
        for (int t = 0; capture.read(pixels); ++t)
            for (TrackHost* host : {&narrowHost, &wideHost}) {
                // Each host needs its own copy, because a chain filters and draws on the picture
                // it is given, and the second host would get the marks of the first.
                Image frame(pixels.clone());
                frame.setTime(now + boost::posix_time::microseconds(std::llround(t * 1e6 / rate)));
                host->getImage().swap(frame);
                host->processImage();
                if (t == 0)
                    host->setPoint(Point2D(80, 60));
            }
    }
    // With all digits, so that the distances can be held to the scales to the last digits.
    const auto csvOf = [](Project& project) {
        const Recording& recording = project.getOutput().getRecording();
        std::ostringstream csv;
        RecordColumns::Form allDigits;
        allDigits.allDigits = true;
        RecordsCsv::write(csv, recording.getFinishedSeries(), recording.getCurrentSeries(),
                          project.scale, allDigits);
        return csv.str();
    };
    const std::vector<CsvLine> narrowRows = rowsOf(csvOf(narrow));
    const std::vector<CsvLine> wideRows = rowsOf(csvOf(wide));
    ASSERT_EQ(narrowRows.size(), static_cast<std::size_t>(frames));
    ASSERT_EQ(wideRows.size(), narrowRows.size());
    for (std::size_t i = 0; i < narrowRows.size(); ++i) {
        // The same frames give the same points; only the distances differ, each by its scale.
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(wideRows[i][column], narrowRows[i][column]) << i;
        // The check above found the positions equal in both CSVs, so one value serves both scales.
        const double pixels =
            std::hypot(std::stod(narrowRows[i][4]) - 80, std::stod(narrowRows[i][5]) - 60);
        // The default scale gives 0.075 length units a pixel, the wide one 360 / 1600 = 0.225. The
        // text has all digits, so 1e-9 is enough.
        EXPECT_NEAR(std::stod(narrowRows[i][6]), pixels * 0.075, 1e-9) << i;
        EXPECT_NEAR(std::stod(wideRows[i][6]), pixels * 0.225, 1e-9) << i;
    }
    // Without movement the distances would be zero under any scale and could not tell the two
    // apart.
    EXPECT_GT(std::stod(wideRows.back()[6]), 1.0);
}

} // namespace

namespace {

// The lens the chessboard's views are rendered through, and a board of 9 x 6 inner corners.
const CameraModel lens(600, 600, 322, 238, {-0.25, 0.1, 0, 0, 0}, cv::Size(640, 480));

// Fifteen views of the board through the lens, rendered once for the whole program.
const std::vector<cv::Mat>& boardViews() {
    // The static is filled at the first call and kept, so tests that need no board do not pay for
    // it. The square size 25 has to agree with the "9x6@25mm" the tests pass to --board.
    static const std::vector<cv::Mat> pictures =
        chessboard_rendering::Renderer(lens, cv::Size(9, 6), 25.0).views(15, 480.0);
    return pictures;
}

// Turns the helper's result into a test failure. The namespace in the call is needed: without it
// this function would call itself.
void writeGreyVideo(const std::string& path, const std::vector<cv::Mat>& frames) {
    ASSERT_TRUE(chessboard_rendering::writeGreyVideo(path, frames));
}

class TrackProgramCalibration : public TrackProgramTest {
protected:
    void SetUp() override {
        // An override replaces the base's SetUp, so it has to be called here, or the moving video
        // would not exist.
        TrackProgramTest::SetUp();
        board = directory.path("board.avi");
        writeGreyVideo(board, boardViews());
        // Just a path: no file is made here. The calibration writes it, one test saves the lens to
        // it, and the failing cases check that it does not appear.
        camera = directory.path("camera.yml");
    }
    std::string board;
    std::string camera;
};

} // namespace

// The lens model written from the board's video loads back near the lens it was rendered
// through; the run tells the reprojection error and the views used.
TEST_F(TrackProgramCalibration, WritesALensModelNearTheTruth) {
    // Too few views would make the fit poor and the failure hard to read. Below, the count is
    // taken from the list and not written as 15.
    ASSERT_GE(boardViews().size(), 12u);
    const Outcome outcome =
        run({"--calibrate", board, "--board", "9x6@25mm", "-o", camera, "--quiet"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The searched text ends in "0.0", so the error must print below 0.1: 0.04 passes and 0.12
    // does not.
    EXPECT_NE(outcome.out.find("Reprojection error (RMS): 0.0"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Views used: " + std::to_string(boardViews().size()) +
                               ", skipped: 0 (0 without the board, 0 blurred, 0 of another size)"),
              std::string::npos)
        << outcome.out;
    // The report is the result of a calibration and goes to standard output, so a --quiet run
    // leaves standard error empty.
    EXPECT_EQ(outcome.err, "");
    const CameraModel model = CameraModel::load(camera);
    // The fit is not exact: 3 px of a focal length of 600 px is half a percent. Of the distortion
    // the first coefficient alone is compared, and may lie from -0.27 to -0.23.
    EXPECT_NEAR(model.fx(), lens.fx(), 3.0);
    EXPECT_NEAR(model.fy(), lens.fy(), 3.0);
    EXPECT_NEAR(model.cx(), lens.cx(), 2.0);
    EXPECT_NEAR(model.cy(), lens.cy(), 2.0);
    EXPECT_NEAR(model.distortion().k1, -0.25, 0.02);
    EXPECT_EQ(model.imageSize(), lens.imageSize());
}

// --camera puts the lens model into the project's calibration: the CSV has the undistorted
// world columns and the saved project holds the lens.
TEST_F(TrackProgramCalibration, TheCameraFileCorrectsThePositions) {
    // The file is written from the known lens and not by a calibration, so an error of the fit
    // cannot touch this test.
    lens.save(camera);
    const std::string csv = directory.path("out.csv");
    const std::string saved = directory.path("saved.xml");
    const Outcome outcome = run({"--camera", camera, "--point", "80,60", "--every-frame",
                                 "--all-digits", "--quiet", "-o", csv, "--save", saved, video});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string text = directory.read("out.csv");
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "series,record,time stamp,time [s],P1 x [px],P1 y [px],P1 x [length unit],"
              "P1 y [length unit],P1 distance [length unit],frame");
    const std::vector<CsvLine> rows = rowsOf(text);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(frames));
    // The default scale: 0.075 length units a pixel; the origin is the picture's corner.
    const Vector2D corner = lens.undistort(Vector2D(0, 0));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const CsvLine& row = rows[k];
        ASSERT_EQ(row.size(), 10u);
        EXPECT_EQ(row[9], std::to_string(k + 1));
        // Columns 4 and 5 stay the pixels as measured, without correction. Columns 6 and 7 must
        // follow from them through the lens and the scale, which --all-digits lets the test check
        // to 1e-9.
        const Vector2D ideal = lens.undistort(Vector2D(std::stod(row[4]), std::stod(row[5])));
        EXPECT_NEAR(std::stod(row[6]), (ideal[0] - corner[0]) * 0.075, 1e-9);
        EXPECT_NEAR(std::stod(row[7]), (ideal[1] - corner[1]) * 0.075, 1e-9);
    }
    std::unique_ptr<Project> project = Project::load(saved);
    ASSERT_TRUE(project);
    // The lens may be absent, so this has to stop the test before the next line dereferences it.
    ASSERT_TRUE(project->calibration.getLens());
    // Compared with the model loaded from the file and not with the one in memory, so digits lost
    // in the file do not count as a difference.
    EXPECT_EQ(*project->calibration.getLens(), CameraModel::load(camera));
}

namespace {

// Like Bad, but for calibration runs and for runs with --camera.
struct BadCalibration {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* error;
};

// googletest prints a case with this when it reports it; otherwise it would show the raw bytes of
// the struct. It must stay in the same namespace as the struct to be found.
std::ostream& operator<<(std::ostream& out, const BadCalibration& c) {
    return out << c.name;
}

class TrackProgramBadCalibration : public TrackProgramCalibration,
                                   public testing::WithParamInterface<BadCalibration> {};

} // namespace

// A video without the board, a board of another size, a bad board text or lens model: one line
// says what is wrong, and no lens model is written.
TEST_P(TrackProgramBadCalibration, SaysWhatIsWrongAndWritesNothing) {
    const BadCalibration& c = GetParam();
    // A proper video of five even grey pictures, 640 wide and 480 high. It can be opened and read,
    // so the board is all it lacks.
    writeGreyVideo(directory.path("grey.avi"),
                   std::vector<cv::Mat>(5, cv::Mat(480, 640, CV_8U, cv::Scalar(90))));
    // The header is good and the key is there, but it holds a number where a matrix belongs, so
    // the failure comes from the content and not from opening the file.
    directory.write("damaged.yml", "%YAML:1.0\ncamera_matrix: 12\n");
    std::vector<std::string> arguments;
    // CAMERA and BOARD join the placeholders here; they too stand for paths that are known only
    // once the fixture exists.
    for (const std::string& argument : c.arguments)
        arguments.push_back(argument == "BOARD"              ? board
                            : argument == "CAMERA"           ? camera
                            : argument == "VIDEO"            ? video
                            : argument.rfind("DIR/", 0) == 0 ? directory.path(argument.substr(4))
                                                             : argument);
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    const std::string::size_type at = outcome.err.find("Error: ");
    ASSERT_NE(at, std::string::npos) << outcome.err;
    const std::string line = outcome.err.substr(at, outcome.err.find('\n', at) - at);
    EXPECT_NE(line.find(c.error), std::string::npos) << line;
    // Both outputs are checked after each case, as -o names the lens model in a calibration and
    // the CSV in an analysis.
    EXPECT_FALSE(std::filesystem::exists(camera));
    EXPECT_FALSE(std::filesystem::exists(directory.path("out.csv")));
}

// WrongBoardSize uses the good video with 7x5 in place of 9x6 corners. BadBoardText differs from
// the good text by one blank before the unit, and like the missing text it is an error of the
// command line, hence status 2. The others fail on what the files hold and give 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackProgramBadCalibration,
    testing::Values(
        BadCalibration{"NoBoard",
                       {"--calibrate", "DIR/grey.avi", "--board", "9x6@25mm", "-o", "CAMERA"},
                       1,
                       "ChessboardCalibration - No board found in"},
        BadCalibration{"WrongBoardSize",
                       {"--calibrate", "BOARD", "--board", "7x5@25mm", "-o", "CAMERA"},
                       1,
                       "ChessboardCalibration - No board found in"},
        BadCalibration{"MissingVideo",
                       {"--calibrate", "DIR/none.avi", "--board", "9x6@25mm", "-o", "CAMERA"},
                       1,
                       "ChessboardCalibration - Cannot open the video"},
        BadCalibration{"BadBoardText",
                       {"--calibrate", "BOARD", "--board", "9x6@25 mm", "-o", "CAMERA"},
                       2,
                       "--board \"9x6@25 mm\" is not WxH@SIZE[UNIT]"},
        BadCalibration{"NoBoardText", {"--calibrate", "BOARD", "-o", "CAMERA"}, 2, "--board"},
        BadCalibration{
            "MissingCamera",
            {"--camera", "DIR/none.yml", "--point", "80,60", "-o", "DIR/out.csv", "VIDEO"},
            1,
            "CameraModel - Cannot read the lens model"},
        BadCalibration{
            "DamagedCamera",
            {"--camera", "DIR/damaged.yml", "--point", "80,60", "-o", "DIR/out.csv", "VIDEO"},
            1,
            "CameraModel - Cannot read the lens model"}),
    [](const testing::TestParamInfo<BadCalibration>& info) {
        return std::string(info.param.name);
    });
