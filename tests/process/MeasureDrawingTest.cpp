#include "process/MeasureDrawing.h"

#include "PictureTesting.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using picture_testing::blackPicture;

// Whether the pixel was drawn on in the measure's colour (yellow: much green and red).
bool isLit(const Image& image, double x, double y) {
    const cv::Vec3b pixel = image.get().at<cv::Vec3b>(cvRound(y), cvRound(x));
    return pixel[1] > 100 && pixel[2] > 100;
}

bool isBlank(const Image& image) {
    return cv::countNonZero(image.get().reshape(1)) == 0;
}

Measure::Positions at(std::vector<Point2D> points) {
    Measure::Positions positions;
    for (const Point2D& point : points)
        positions.emplace_back(point);
    return positions;
}

TEST(MeasureDrawingTest, DrawsTheLineBetweenThePoints) {
    const MeasureDrawing drawing;
    for (Measure::Kind kind :
         {Measure::Kind::Distance, Measure::Kind::Strain, Measure::Kind::Inclination}) {
        Image image = blackPicture(120, 80);
        drawing.draw(image, Measure(kind, 1, 2), at({Point2D(10, 60), Point2D(110, 60)}), "");
        for (double x = 12; x <= 108; x += 8)
            EXPECT_TRUE(isLit(image, x, 60)) << x;
        EXPECT_FALSE(isLit(image, 60, 40));
        EXPECT_FALSE(isLit(image, 5, 60));
    }
}

TEST(MeasureDrawingTest, TheValueStandsBesideTheMiddle) {
    Image image = blackPicture(120, 80);
    MeasureDrawing().draw(image, Measure(), at({Point2D(10, 60), Point2D(110, 60)}), "12.5");
    // Above the line, around its middle, and nowhere near the ends.
    const cv::Mat above = image.get()(cv::Rect(40, 35, 40, 20));
    EXPECT_GT(cv::countNonZero(above.reshape(1)), 20);
    const cv::Mat below = image.get()(cv::Rect(0, 64, 120, 16));
    EXPECT_EQ(cv::countNonZero(below.reshape(1)), 0);
}

TEST(MeasureDrawingTest, NothingIsDrawnWhenAPointIsMissing) {
    Measure::Positions positions = at({Point2D(10, 10), Point2D(50, 50), Point2D(90, 10)});
    positions[1].reset();
    for (const Measure& measure :
         {Measure(Measure::Kind::Distance, 1, 2), Measure(Measure::Kind::Angle, 1, 3, 2),
          Measure(Measure::Kind::Angle, 1, 3, 4), Measure(Measure::Kind::Inclination, 3, 5)}) {
        Image image = blackPicture(100, 60);
        MeasureDrawing().draw(image, measure, positions, "1");
        EXPECT_TRUE(isBlank(image)) << measure.name();
    }
}

TEST(MeasureDrawingTest, TheArcLiesBetweenTheLegsOnTheSideOfTheAngle) {
    // Vertex (60, 60); P1 to its right, P3 above it: a quarter turn counter-clockwise, whose arc
    // lies up and to the right. Swapping the legs turns the other way round the same quarter.
    const double r = MeasureDrawing::arcRadius;
    const double diagonal = r / std::sqrt(2.0);
    for (bool swapped : {false, true}) {
        Image image = blackPicture(120, 120);
        const Point2D right(115, 60);
        const Point2D up(60, 5);
        const Measure angle(Measure::Kind::Angle, 1, 2, 3);
        MeasureDrawing().draw(
            image, angle, at({swapped ? up : right, Point2D(60, 60), swapped ? right : up}), "");
        EXPECT_TRUE(isLit(image, 60 + diagonal, 60 - diagonal));
        EXPECT_FALSE(isLit(image, 60 - diagonal, 60 + diagonal));
        EXPECT_FALSE(isLit(image, 60 - diagonal, 60 - diagonal));
        EXPECT_FALSE(isLit(image, 60 + diagonal, 60 + diagonal));
        // The legs.
        EXPECT_TRUE(isLit(image, 100, 60));
        EXPECT_TRUE(isLit(image, 60, 20));
    }
    // An obtuse angle: P1 right, P3 down and left; the arc passes below the vertex.
    Image image = blackPicture(120, 120);
    MeasureDrawing().draw(image, Measure(Measure::Kind::Angle, 1, 2, 3),
                          at({Point2D(115, 60), Point2D(60, 60), Point2D(10, 110)}), "");
    EXPECT_TRUE(isLit(image, 60, 60 + r));
    EXPECT_FALSE(isLit(image, 60, 60 - r));
}

TEST(MeasureDrawingTest, AnOutlineKeepsItReadableOnALightPicture) {
    Image image(120, 80, 3, 0);
    image.get().setTo(cv::Scalar::all(255));
    MeasureDrawing().draw(image, Measure(), at({Point2D(10, 40), Point2D(110, 40)}), "");
    // Dark beside the line, the colour on it.
    const cv::Vec3b beside = image.get().at<cv::Vec3b>(38, 60);
    EXPECT_LT(beside[1], 128);
    const cv::Vec3b on = image.get().at<cv::Vec3b>(40, 60);
    EXPECT_GT(on[1], 200);
    EXPECT_LT(on[0], 100);
}

} // namespace
