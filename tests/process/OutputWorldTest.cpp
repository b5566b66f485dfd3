#include "MovablePoint.h"
#include "PictureTesting.h"
#include "TestHost.h"
#include "geometry/Calibration.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "process/Output.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <functional>
#include <ostream>

namespace {

using picture_testing::blackPicture;

// The world axes and the scale bar drawn from a calibration, on a black 320 x 240 frame, with the
// followed point (P1 at 100, 120) not drawn.
class OutputWorldTest : public testing::Test {
protected:
    OutputWorldTest() {
        output.getRecording().setDataSource(&source);
        host.serve(output);
        output.setPointDrawn(false);
        output.setCalibration(&calibration);
    }

    Image frame() {
        Image picture = blackPicture(320, 240);
        output.process(picture);
        return picture;
    }

    TestHost host;
    MovablePoint source{Point2D(100, 120)};
    Output output;
    Calibration calibration;
};

// The x axis is drawn orange-yellow (much red, little blue), the y axis cyan (much blue, little
// red); antialiasing softens the edges, so the colour is told by its channels.
bool isXAxis(const cv::Mat& pixels, int x, int y) {
    const cv::Vec3b colour = pixels.at<cv::Vec3b>(y, x);
    return colour[2] > 150 && colour[0] < 100;
}

bool isYAxis(const cv::Mat& pixels, int x, int y) {
    const cv::Vec3b colour = pixels.at<cv::Vec3b>(y, x);
    return colour[0] > 150 && colour[2] < 100;
}

struct UnchangedCase {
    const char* name;
    std::function<void(WorldFrame&)> set;
};

std::ostream& operator<<(std::ostream& out, const UnchangedCase& c) {
    return out << c.name;
}

class OutputWorldUnchangedTest : public OutputWorldTest,
                                 public testing::WithParamInterface<UnchangedCase> {};

// A frame whose origin and axes are the picture's draws no axes, whatever the unit's name.
TEST_P(OutputWorldUnchangedTest, DrawsNoAxes) {
    GetParam().set(calibration.frame());
    const Image picture = frame();
    EXPECT_EQ(cv::countNonZero(picture.get().reshape(1)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, OutputWorldUnchangedTest,
    testing::Values(UnchangedCase{"Default", [](WorldFrame&) {}},
                    UnchangedCase{"NamedUnit", [](WorldFrame& frame) { frame.setUnit("cm"); }},
                    UnchangedCase{"FullTurn",
                                  [](WorldFrame& frame) { frame.setAxisAngle(360.0); }}),
    [](const testing::TestParamInfo<UnchangedCase>& info) { return info.param.name; });

struct AxesCase {
    const char* name;
    double angle;
    bool yUp;
    // Screen directions (x right, y down) of the world's x and y axes.
    cv::Point xDirection;
    cv::Point yDirection;
};

std::ostream& operator<<(std::ostream& out, const AxesCase& c) {
    return out << c.name;
}

class OutputAxesTest : public OutputWorldTest, public testing::WithParamInterface<AxesCase> {};

// Each axis runs from the origin along its world direction, a round number of units long (the
// scale's 0.075 units a pixel: 80 pixels, a third of the frame's height, span 6 units, drawn 5
// units, 66.7 pixels), and nothing is drawn the other way.
TEST_P(OutputAxesTest, RunFromTheOriginAlongTheWorldAxes) {
    const AxesCase& c = GetParam();
    calibration.frame().setOrigin(Vector2D(100, 120));
    calibration.frame().setAxisAngle(c.angle);
    calibration.frame().setYUp(c.yUp);
    const Image picture = frame();
    const cv::Mat& pixels = picture.get();
    const cv::Point origin(100, 120);
    for (const int along : {4, 30, 60}) {
        const cv::Point onX = origin + c.xDirection * along;
        const cv::Point onY = origin + c.yDirection * along;
        EXPECT_TRUE(isXAxis(pixels, onX.x, onX.y)) << along;
        EXPECT_TRUE(isYAxis(pixels, onY.x, onY.y)) << along;
        const cv::Point behindX = origin - c.xDirection * along;
        const cv::Point behindY = origin - c.yDirection * along;
        EXPECT_EQ(pixels.at<cv::Vec3b>(behindX), picture_testing::black) << along;
        EXPECT_EQ(pixels.at<cv::Vec3b>(behindY), picture_testing::black) << along;
    }
    // Past the arrow's head, before its label.
    const cv::Point pastX = origin + c.xDirection * 70;
    EXPECT_EQ(pixels.at<cv::Vec3b>(pastX), picture_testing::black);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, OutputAxesTest,
    testing::Values(AxesCase{"YUp", 0.0, true, cv::Point(1, 0), cv::Point(0, -1)},
                    AxesCase{"TurnedYDown", 90.0, false, cv::Point(0, -1), cv::Point(1, 0)},
                    AxesCase{"TurnedYUp", 90.0, true, cv::Point(0, -1), cv::Point(-1, 0)}),
    [](const testing::TestParamInfo<AxesCase>& info) { return info.param.name; });

// An origin that follows a point is drawn where the point is, and not at all while that point
// is not followed.
TEST_F(OutputWorldTest, AFollowedOriginMovesWithItsPoint) {
    calibration.frame().setYUp(true);
    calibration.frame().followPoint(1);
    source.point = Point2D(200, 60);
    Image picture = frame();
    EXPECT_TRUE(isXAxis(picture.get(), 212, 60));
    EXPECT_TRUE(isYAxis(picture.get(), 200, 48));
    calibration.frame().followPoint(2);
    const Image without = frame();
    EXPECT_EQ(cv::countNonZero(without.get().reshape(1)), 0);
}

struct BarCase {
    const char* name;
    std::function<void(Calibration&)> set;
    double pixels; // the bar's length for its round number of units
};

std::ostream& operator<<(std::ostream& out, const BarCase& c) {
    return out << c.name;
}

class OutputWorldBarTest : public OutputWorldTest, public testing::WithParamInterface<BarCase> {};

bool isGreen(const cv::Mat& pixels, int x, int y) {
    return pixels.at<cv::Vec3b>(y, x) == picture_testing::green;
}

// The bar starts where it always does (64, 48 on 640 x 480) and ends at a round number of world
// units instead of 384 pixels down: the scale's 28.8 units become 20 (266.7 pixels), a
// perspective of 0.1 units a pixel makes 38.4 units 20 (200 pixels).
TEST_P(OutputWorldBarTest, IsARoundNumberOfWorldUnitsLong) {
    GetParam().set(calibration);
    output.setScaleDrawn(true);
    Image picture = blackPicture(640, 480);
    output.process(picture);
    const cv::Mat& pixels = picture.get();
    const int end = 48 + static_cast<int>(std::lround(GetParam().pixels));
    EXPECT_TRUE(isGreen(pixels, 64, 50));
    EXPECT_TRUE(isGreen(pixels, 64, end - 3));
    EXPECT_FALSE(isGreen(pixels, 64, end + 4));
    EXPECT_FALSE(isGreen(pixels, 64, 430));
    // The label beside the bar's middle.
    EXPECT_GT(cv::countNonZero(pixels(cv::Rect(72, 48 + (end - 48) / 2 - 14, 60, 18)).reshape(1)),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Calibrations, OutputWorldBarTest,
    testing::Values(BarCase{"NamedUnit", [](Calibration& c) { c.frame().setUnit("cm"); },
                            20 / 0.075},
                    BarCase{"Plane",
                            [](Calibration& c) {
                                c.setPlane({Vector2D(0, 0), Vector2D(100, 0), Vector2D(100, 100),
                                            Vector2D(0, 100)},
                                           10, 10);
                            },
                            200.0}),
    [](const testing::TestParamInfo<BarCase>& info) { return info.param.name; });

} // namespace
