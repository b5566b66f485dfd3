#include "TempDirectory.h"
#include "app/TrackCommandLine.h"
#include "app/TrackProgram.h"
#include "process/MovingTexture.h"
#include "process/records/Record.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "TrackRun.h"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int frames = 80;
constexpr double rate = 25.0;
const cv::Size size(160, 120);
// The texture moves by this in every frame; the marker at (80, 60) is covered by a flat patch
// from frame coverFrom for coverFrames frames (a second), while the texture goes on moving.
const cv::Point2d step(0.3, 0.15);
constexpr int coverFrom = 20;
constexpr int coverFrames = 25;
const cv::Point pick(80, 60);

using Outcome = TrackOutcome;

// The fields of every CSV line after the header.
std::vector<std::vector<std::string>> rowsOf(const std::string& csv, std::string& header) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    std::getline(in, header);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> row;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            row.push_back(field);
        if (!line.empty() && line.back() == ',')
            row.push_back("");
        rows.push_back(row);
    }
    return rows;
}

class TrackReacquireTest : public testing::Test {
protected:
    void SetUp() override {
        const MovingTexture texture(MovingTexture::texture(240, 200, 7), size, 20);
        cv::VideoWriter writer(video, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), rate, size, true);
        for (int t = 0; t < frames; ++t) {
            cv::Mat frame = texture.frame(cv::Point2d(step.x * t, step.y * t)).get().clone();
            if (t >= coverFrom && t < coverFrom + coverFrames)
                frame(cv::Rect(45, 25, 80, 70)).setTo(cv::Scalar::all(128));
            writer.write(frame);
        }
    }

    Outcome run(std::vector<std::string> arguments) const {
        arguments.push_back(video);
        return TrackOutcome::of(arguments);
    }

    boost::posix_time::ptime now = boost::posix_time::time_from_string("2026-12-26 06:00:00");
    Record::ClockOverride clock{[this] { return now; }};
    TempDirectory directory{"odrel-track-reacquire"};
    std::string video = directory.path("covered.avi");
};

} // namespace

// By default the covered marker is lost when the patch comes and found again when it goes: the
// Records leave out the covered frames and go on after them on the true path, with the match
// score and the uncertainty, and the summary counts the frames lost and found again.
TEST_F(TrackReacquireTest, ACoveredMarkerIsFoundAgainAndTheSummaryCountsIt) {
    const Outcome outcome = run({"--point", "80,60", "--every-frame", "--match"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(outcome.err, counts,
                                  std::regex(", (\\d+) frames lost, (\\d+) found again\n")))
        << outcome.err;
    // Lost with the patch's first frame (or the next) and found again within a few frames of
    // its last.
    EXPECT_GE(std::stoi(counts[1]), coverFrames - 1);
    EXPECT_LE(std::stoi(counts[1]), coverFrames + 3);
    EXPECT_EQ(counts[2], "1");
    EXPECT_EQ(outcome.err.find("the Records end there"), std::string::npos) << outcome.err;

    std::string header;
    const auto rows = rowsOf(outcome.out, header);
    EXPECT_EQ(header, "series,record,time stamp,time [s],P1 x [px],P1 y [px],"
                      "P1 distance [length unit],P1 match,P1 σ [px],P1 rotation [°],P1 scale,"
                      "frame");
    // One row a frame the marker was seen in: frames - the lost ones, the last at the end.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(frames - std::stoi(counts[1])));
    int after = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 12u);
        const int t = static_cast<int>(std::lround(std::stod(row[3]) * rate));
        // Frames count from 1.
        EXPECT_EQ(row[11], std::to_string(t + 1));
        EXPECT_FALSE(t >= coverFrom && t < coverFrom + coverFrames - 1) << "frame " << t;
        EXPECT_NEAR(std::stod(row[4]), pick.x + step.x * t, 0.3) << "frame " << t;
        EXPECT_NEAR(std::stod(row[5]), pick.y + step.y * t, 0.3) << "frame " << t;
        if (t < coverFrom + coverFrames)
            continue;
        ++after;
        EXPECT_GT(std::stod(row[7]), 0.9) << "frame " << t;
        const double sigma = std::stod(row[8]);
        EXPECT_GT(sigma, 0.0) << "frame " << t;
        EXPECT_LT(sigma, 0.1) << "frame " << t;
    }
    EXPECT_GE(after, frames - coverFrom - coverFrames - 3);
}

// --no-reacquire: the marker stays lost, the analysis ends there and says so.
TEST_F(TrackReacquireTest, WithoutReacquisitionTheRecordsEndAtTheCover) {
    const Outcome outcome = run({"--point", "80,60", "--every-frame", "--no-reacquire"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::smatch lost;
    ASSERT_TRUE(std::regex_search(
        outcome.err, lost,
        std::regex("odrel-track: the point was lost at frame (\\d+); the Records end there\n")))
        << outcome.err;
    // The frame counted from 1; at is the number of frames before it.
    const int at = std::stoi(lost[1]) - 1;
    EXPECT_GE(at, coverFrom);
    EXPECT_LE(at, coverFrom + 1);
    EXPECT_NE(outcome.err.find(" frames in "), std::string::npos);
    EXPECT_NE(outcome.err.find(", 1 frame lost, 0 found again\n"), std::string::npos)
        << outcome.err;
    std::string header;
    EXPECT_EQ(rowsOf(outcome.out, header).size(), static_cast<std::size_t>(at));
}

// The option takes no value and nothing else with --calibrate; the help names it.
TEST(TrackReacquireCommandLineTest, NoReacquireIsAnOptionOfTheAnalysis) {
    const auto line = [](std::vector<const char*> argv) {
        argv.insert(argv.begin(), "odrel-track");
        return TrackCommandLine(static_cast<int>(argv.size()), argv.data());
    };
    EXPECT_TRUE(line({"--point", "1,2", "v.avi"}).isReacquireWanted());
    const TrackCommandLine off = line({"--point", "1,2", "--no-reacquire", "v.avi"});
    ASSERT_TRUE(off.isValid()) << off.getError();
    EXPECT_FALSE(off.isReacquireWanted());
    EXPECT_EQ(line({"--point", "1,2", "--no-reacquire=1", "v.avi"}).getError(),
              "--no-reacquire takes no value");
    EXPECT_FALSE(
        line({"--calibrate", "b.avi", "--board", "9x6@25mm", "-o", "c.yml", "--no-reacquire"})
            .isValid());
    EXPECT_NE(TrackCommandLine::usage("odrel-track").find("  --no-reacquire  "), std::string::npos);
}
