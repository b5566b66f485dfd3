/*
 * Checks HighGuiCapture against a short image sequence whose pixels are known. The fixture writes
 * two PNG files and keeps the matrices they came from; since PNG is lossless, frames can be
 * compared exactly. Each test hands an opened cv::VideoCapture to the capture and then pulls
 * frames in order with queryFrame.
 */
#include "imaging/HighGuiCapture.h"

#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>

namespace {

class HighGuiCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        // Frames whose every row differs: row y holds the value 10 * y + frame number.
        for (int frame = 0; frame < 2; ++frame) {
            // A new matrix per pass is needed because frames stores headers that share pixels;
            // reusing one would overwrite the earlier frame.
            cv::Mat picture(8, 6, CV_8UC3);
            // The largest value is 10 * 7 + 1 = 71, so nothing saturates at 255 and rows and
            // frames stay distinguishable.
            for (int y = 0; y < picture.rows; ++y)
                picture.row(y).setTo(cv::Scalar::all(10 * y + frame));
            frames.push_back(picture);
            cv::imwrite(directory.path("frame" + std::to_string(frame) + ".png"), picture);
        }
    }

    cv::VideoCapture sequence() const {
        // The pattern counts up from frame0.png and the sequence ends where frame2.png does not
        // exist.
        return cv::VideoCapture(directory.path("frame%d.png"), cv::CAP_IMAGES);
    }

    TempDirectory directory{"odrel-capture"};
    std::vector<cv::Mat> frames;
};

TEST_F(HighGuiCaptureTest, TurnsEveryFrameUpsideDown) {
    HighGuiCapture capture(sequence());
    EXPECT_EQ(capture.getWidth(), 6);
    EXPECT_EQ(capture.getHeight(), 8);
    for (const cv::Mat& original : frames) {
        Image frame = capture.queryFrame();
        ASSERT_TRUE(frame.hasData());
        ASSERT_EQ(frame.get().size(), original.size());
        // The first row of the source becomes the last row of the picture, and so on.
        for (int y = 0; y < original.rows; ++y)
            EXPECT_EQ(
                cv::norm(frame.get().row(y), original.row(original.rows - 1 - y), cv::NORM_INF),
                0.0)
                << "row " << y;
        EXPECT_EQ(frame.getROI(), cv::Rect(0, 0, 6, 8));
    }
}

TEST_F(HighGuiCaptureTest, EveryFrameHasPixelsOfItsOwn) {
    HighGuiCapture capture(sequence());
    Image first = capture.queryFrame();
    // A deep copy, taken before the second query, shows whether that query wrote into the first
    // frame's pixels.
    const cv::Mat kept = first.get().clone();
    Image second = capture.queryFrame();
    ASSERT_TRUE(second.hasData());
    EXPECT_NE(first.get().data, second.get().data);
    EXPECT_EQ(cv::norm(first.get(), kept, cv::NORM_INF), 0.0);
}

TEST_F(HighGuiCaptureTest, ASourceThatEndsOrNeverOpenedGivesEmptyFrames) {
    HighGuiCapture capture(sequence());
    // These two calls use up both files, so the next two ask past the end.
    capture.queryFrame();
    capture.queryFrame();
    EXPECT_FALSE(capture.queryFrame().hasData());
    EXPECT_FALSE(capture.queryFrame().hasData());

    HighGuiCapture none{cv::VideoCapture()};
    EXPECT_FALSE(none.queryFrame().hasData());
    EXPECT_EQ(none.getWidth(), 0);
    EXPECT_EQ(none.getHeight(), 0);
}

} // namespace
