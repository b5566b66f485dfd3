/*
 * Checks a bounded trail of positions by its entry count and by the pixels it leaves on a black
 * picture. Points go in on one row, the trail is drawn in green, and a pixel midway between two
 * neighbours tells whether their segment was drawn. Size alone would not show which entries
 * survived, so the drawing tests probe both sides of an expected gap or end.
 */
#include "process/Trail.h"
#include "PictureTesting.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using picture_testing::blackPicture;
using picture_testing::green;

bool isGreen(const Image& image, int x, int y) {
    // OpenCV takes the row first, so y comes before x here.
    return image.get().at<cv::Vec3b>(y, x) == green;
}

// Positions along a row, 20 pixels apart: (20, 50), (40, 50), ...
Point2D along(int k) {
    return Point2D(20.0 * k, 50);
}

TEST(TrailTest, KeepsTheNewestEntriesUpToItsLength) {
    Trail trail(3);
    EXPECT_EQ(trail.getLength(), 3u);
    EXPECT_EQ(trail.size(), 0u);
    for (int k = 1; k <= 7; ++k)
        trail.add(along(k));
    EXPECT_EQ(trail.size(), 3u);
    // Only the segments between positions 5, 6 and 7 are drawn.
    Image image = blackPicture(200, 100);
    trail.draw(image, Point2D::green);
    // With three entries left, the line runs from x = 100 (k = 5) to 140 (k = 7). So 90 lies on
    // the dropped segment from 80 to 100, and 150 lies past the end.
    EXPECT_FALSE(isGreen(image, 90, 50));
    EXPECT_TRUE(isGreen(image, 110, 50));
    EXPECT_TRUE(isGreen(image, 130, 50));
    EXPECT_FALSE(isGreen(image, 150, 50));
}

TEST(TrailTest, ABreakSplitsTheLineAndCountsOnce) {
    Trail trail(10);
    trail.add(along(1));
    trail.add(along(2));
    trail.addBreak();
    trail.addBreak();
    trail.add(along(3));
    trail.add(along(4));
    // Two points, one break and two points: the second break in a row adds no entry, but the first
    // takes a place.
    EXPECT_EQ(trail.size(), 5u);
    Image image = blackPicture(200, 100);
    trail.draw(image, Point2D::green);
    EXPECT_TRUE(isGreen(image, 30, 50));
    EXPECT_FALSE(isGreen(image, 50, 50));
    EXPECT_TRUE(isGreen(image, 70, 50));
}

TEST(TrailTest, ClearAndANewLengthEmptyIt) {
    Trail trail(4);
    trail.add(along(1));
    trail.add(along(2));
    trail.clear();
    EXPECT_EQ(trail.size(), 0u);
    trail.add(along(1));
    trail.setLength(2);
    EXPECT_EQ(trail.size(), 0u);
    EXPECT_EQ(trail.getLength(), 2u);
}

TEST(TrailTest, LengthZeroKeepsNothing) {
    Trail trail(0);
    trail.add(along(1));
    trail.add(along(2));
    trail.addBreak();
    EXPECT_EQ(trail.size(), 0u);
    Image image = blackPicture(200, 100);
    trail.draw(image, Point2D::green);
    // countNonZero accepts a single channel, so the three colour channels are laid side by side
    // first.
    EXPECT_EQ(cv::countNonZero(image.get().reshape(1)), 0);
}

TEST(TrailTest, ALengthAboveTheMostIsRefused) {
    Trail trail(5);
    trail.setLength(Trail::maxLength);
    try {
        trail.setLength(Trail::maxLength + 1);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Trail - Length out of range");
    }
    // The refused call leaves the earlier length in force.
    EXPECT_EQ(trail.getLength(), Trail::maxLength);
}

TEST(TrailTest, DrawsInTheRegionOfInterest) {
    Trail trail(2);
    trail.add(Point2D(10, 10));
    trail.add(Point2D(50, 10));
    Image image = blackPicture(200, 100);
    image.setROI(cv::Rect(100, 40, 100, 60));
    trail.draw(image, Point2D::green);
    // The region starts at (100, 40), so the trail's (30, 10) lands on (130, 50) of the whole
    // picture.
    EXPECT_TRUE(isGreen(image, 130, 50));
    EXPECT_FALSE(isGreen(image, 30, 10));
}

} // namespace
