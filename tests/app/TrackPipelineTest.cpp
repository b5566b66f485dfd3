#include "TempDirectory.h"
#include "app/Project.h"
#include "app/TrackAnalysis.h"
#include "app/TrackCommandLine.h"
#include "process/MovingTexture.h"
#include "process/Output.h"
#include "process/filters/Preparation.h"
#include "process/records/RecordJournal.h"
#include "process/records/Recording.h"
#include "process/tracking/Tracking.h"

#include "TrackRun.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int frames = 80;
const cv::Size size(240, 180);
// The texture moves by this in every frame; a flat patch covers P1 (80, 60) from frame coverFrom
// (counted from 0) for coverFrames frames, while P2 and P3 stay in view.
const cv::Point2d step(0.3, 0.15);
constexpr int coverFrom = 20;
constexpr int coverFrames = 25;
const std::vector<std::string> threePoints{"--point", "80,60",   "--point",
                                           "190,140", "--point", "180,40@12"};

std::string fileText(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The messages without the run's speeds and times, which are all two runs may differ in.
std::string withoutSpeed(const std::string& err) {
    return std::regex_replace(err, std::regex("[0-9.]+ (fps|s,|times real time)|[0-9:]+ left"), "");
}

// The CSV without its time-stamp column, which a video file's runs take from the wall clock at
// its opening.
std::string withoutTimeStamps(const std::string& csv) {
    std::istringstream in(csv);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        kept += std::regex_replace(line, std::regex("^([^,]*,[^,]*,)[^,]*,"), "$1") + "\n";
    return kept;
}

// Moving textures as a picture sequence whose names carry its start time, so that two runs
// stamp every Record alike, and as an MJPG video; the second project prepares the frames with
// the low-pass filter and a dilation, whose reach widens what the tracker reads.
class TrackPipelineTest : public testing::Test {
protected:
    void SetUp() override {
        const MovingTexture texture(MovingTexture::texture(320, 260, 5), size, 20);
        cv::VideoWriter writer(video, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, size, true);
        ASSERT_TRUE(writer.isOpened());
        for (int t = 0; t < frames; ++t) {
            cv::Mat frame = texture.frame(cv::Point2d(step.x * t, step.y * t)).get().clone();
            if (t >= coverFrom && t < coverFrom + coverFrames)
                frame(cv::Rect(45, 25, 80, 70)).setTo(cv::Scalar::all(128));
            writer.write(frame);
            char name[64];
            std::snprintf(name, sizeof name, "20261226T060000_%06d.png", t + 1);
            ASSERT_TRUE(cv::imwrite(directory.path(name), frame));
        }
        Project filtered;
        Preparation& preparation = filtered.getTracking().getPreparation();
        ASSERT_TRUE(preparation.selectFilter(0, "Low-Pass"));
        ASSERT_TRUE(preparation.selectFilter(1, "Dilate"));
        ASSERT_TRUE(preparation.selectFilter(2, "No Filter"));
        filtered.save(lowPass);
    }

    // The same run computed on one thread (frame after frame) and on two (pipelined).
    void expectTheSameRecords(std::vector<std::string> arguments, const std::string& input,
                              bool timeStamped) const {
        arguments.push_back(input);
        std::vector<std::string> sequential{"--threads", "1"};
        sequential.insert(sequential.end(), arguments.begin(), arguments.end());
        std::vector<std::string> pipelined{"--threads", "2"};
        pipelined.insert(pipelined.end(), arguments.begin(), arguments.end());
        const TrackOutcome one = TrackOutcome::of(sequential);
        const TrackOutcome two = TrackOutcome::of(pipelined);
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(two.status, one.status) << two.err;
        // Two Records at least after the header, so that the comparison compares something.
        EXPECT_GE(std::count(one.out.begin(), one.out.end(), '\n'), 3) << one.out;
        if (timeStamped)
            EXPECT_EQ(two.out, one.out);
        else
            EXPECT_EQ(withoutTimeStamps(two.out), withoutTimeStamps(one.out));
        EXPECT_EQ(withoutSpeed(two.err), withoutSpeed(one.err));
    }

    TempDirectory directory{"odrel-track-pipeline"};
    std::string video = directory.path("covered.avi");
    std::string sequence = directory.path("20261226T060000_000001.png");
    std::string lowPass = directory.path("low-pass.xml");
};

} // namespace

// The pipelined run gives the Records, the losses and the summary of the run frame after
// frame, to the bit: with the default filters and with filters that read around every pixel, one
// point and three (one of them picked at a later frame, P1 lost under the cover and found
// again), with the recording's own settings, an early end by --frames, and an end with frames in
// flight when the only point is lost and not searched for.
TEST_F(TrackPipelineTest, TheRecordsAreThoseOfTheRunFrameAfterFrame) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // The video file, else the picture sequence.
        bool onVideo;
    };
    std::vector<std::string> lowPassPoints{"--project", lowPass};
    lowPassPoints.insert(lowPassPoints.end(), threePoints.begin(), threePoints.end());
    lowPassPoints.insert(lowPassPoints.end(), {"--every-frame", "--all-digits", "--match"});
    std::vector<std::string> defaultPoints = threePoints;
    defaultPoints.insert(defaultPoints.end(), {"--every-frame", "--all-digits", "--match"});
    const std::vector<Case> cases{
        {"default filters, one point",
         {"--point", "80,60", "--every-frame", "--all-digits"},
         false},
        {"default filters, three points", defaultPoints, false},
        {"the same in an MJPG video", defaultPoints, true},
        {"low-pass and dilation, three points", lowPassPoints, false},
        {"the recording's settings", {"--point", "190,140", "--all-digits"}, false},
        {"--frames",
         {"--point", "190,140", "--every-frame", "--all-digits", "--frames", "30"},
         false},
        {"lost, not searched for",
         {"--point", "80,60", "--every-frame", "--all-digits", "--no-reacquire"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectTheSameRecords(c.arguments, c.onVideo ? video : sequence, !c.onVideo);
    }
}

// With --save the journal holds the same Records on both paths: the saved projects are the
// same, byte for byte, and the journal is retired after each.
TEST_F(TrackPipelineTest, TheSavedProjectIsThatOfTheRunFrameAfterFrame) {
    std::vector<std::string> saved[2];
    const char* threads[] = {"1", "2"};
    for (int run = 0; run < 2; ++run) {
        const std::string project = directory.path(std::string("saved-") + threads[run] + ".xml");
        std::vector<std::string> arguments{"--threads", threads[run], "--save", project,
                                           "--every-frame"};
        arguments.insert(arguments.end(), threePoints.begin(), threePoints.end());
        arguments.push_back(sequence);
        const TrackOutcome outcome = TrackOutcome::of(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(RecordJournal::pathFor(project)));
        saved[run].push_back(fileText(project));
    }
    ASSERT_NE(saved[0].front().find("<Records"), std::string::npos);
    EXPECT_EQ(saved[1], saved[0]);
}

// The pipeline runs where it pays and cannot change a Record: on at least two threads, with a
// filter that prepares the frames, and no pictures recorded (they are of the frames as decoded).
// The library's thread count is given back at the end.
TEST_F(TrackPipelineTest, ThePipelineRunsOnTwoThreadsWhenTheFramesArePrepared) {
    Project plain;
    for (int slot = 0; slot < Preparation::slots; ++slot)
        ASSERT_TRUE(plain.getTracking().getPreparation().selectFilter(slot, "No Filter"));
    const std::string noFilter = directory.path("no-filter.xml");
    plain.save(noFilter);
    Project pictures;
    pictures.getOutput().getRecording().setImageRecordingEnabled(true);
    const std::string recorded = directory.path("pictures.xml");
    pictures.save(recorded);
    struct Case {
        int threads;
        std::string project;
        bool pipelined;
    };
    const int before = cv::getNumThreads();
    for (const Case& c : {Case{1, "", false}, Case{2, "", true}, Case{3, lowPass, true},
                          Case{2, noFilter, false}, Case{2, recorded, false}}) {
        SCOPED_TRACE(std::to_string(c.threads) + " " + c.project);
        cv::setNumThreads(c.threads);
        std::vector<const char*> argv{"odrel-track", "--quiet", "--every-frame", "--point",
                                      "190,140"};
        if (!c.project.empty()) {
            argv.push_back("--project");
            argv.push_back(c.project.c_str());
        }
        argv.push_back(video.c_str());
        const TrackCommandLine line(static_cast<int>(argv.size()), argv.data());
        TrackAnalysis analysis(line);
        analysis.run(nullptr);
        EXPECT_EQ(analysis.wasPipelined(), c.pipelined);
        EXPECT_EQ(analysis.getFramesAnalysed(), frames);
        EXPECT_EQ(cv::getNumThreads(), c.threads);
    }
    cv::setNumThreads(before);
}
