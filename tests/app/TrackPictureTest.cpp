#include "TempDirectory.h"
#include "app/TrackProgram.h"

#include "TrackRun.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Outcome = TrackOutcome;

// odrel-track on single pictures, which it reads as the window opens them: the file's own
// channels and size, other depths brought to 8 bits.
class TrackPictureTest : public testing::Test {
protected:
    Outcome run(const std::vector<std::string>& arguments) const {
        return TrackOutcome::of(arguments);
    }

    // A grey picture of a dark square on an even background: a few tens of kilobytes as PNG
    // however large.
    static cv::Mat square(int side, int type, double background, double dark) {
        cv::Mat picture(side, side, type, cv::Scalar(background));
        const int half = std::max(8, side / 400);
        cv::rectangle(picture, cv::Rect(side / 2 - half, side / 2 - half, 2 * half, 2 * half),
                      cv::Scalar(dark), cv::FILLED);
        return picture;
    }

    void expectOneFrame(const std::string& file, int side) const {
        const std::string centre = std::to_string(side / 2) + "," + std::to_string(side / 2);
        const Outcome outcome = run({"--point", centre, "--every-frame", file});
        EXPECT_EQ(outcome.status, TrackProgram::success) << outcome.err;
        // One frame: the pick's seed alone, which no series keeps.
        EXPECT_NE(outcome.err.find("odrel-track: 1 frames in "), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(", 0 Records\n"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << outcome.out;
        EXPECT_EQ(outcome.out.rfind("series,record,time stamp", 0), 0u) << outcome.out;

        // The picture's own size bounds the points, and it has no second frame.
        const std::string beyond = std::to_string(side) + ",0";
        const Outcome outside = run({"--point", beyond, file});
        EXPECT_EQ(outside.status, TrackProgram::badCommandLine);
        EXPECT_NE(outside.err.find("lies outside the frame of " + std::to_string(side) + " x " +
                                   std::to_string(side) + " pixels"),
                  std::string::npos)
            << outside.err;
        const Outcome later = run({"--point", centre + "@2", file});
        EXPECT_EQ(later.status, TrackProgram::badCommandLine);
        EXPECT_NE(later.err.find("a picture is one frame"), std::string::npos) << later.err;
    }

    TempDirectory directory{"odrel-track-picture"};
};

TEST_F(TrackPictureTest, AGreyPictureOf8000By8000PixelsIsAnalysed) {
    const std::string file = directory.path("large.png");
    ASSERT_TRUE(cv::imwrite(file, square(8000, CV_8UC1, 128, 40)));
    expectOneFrame(file, 8000);
}

TEST_F(TrackPictureTest, AFloatingPointTiffIsAnalysed) {
    const std::string file = directory.path("float.tif");
    ASSERT_TRUE(cv::imwrite(file, square(320, CV_32FC1, 0.25, -1.5)));
    ASSERT_EQ(cv::imread(file, cv::IMREAD_UNCHANGED).depth(), CV_32F);
    expectOneFrame(file, 320);
}

} // namespace
