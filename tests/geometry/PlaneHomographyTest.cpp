/*
 * Checks the mapping between a picture and a flat rectangle seen in perspective. A fixed matrix
 * plays the camera: it projects known plane positions into the picture, the class is built from
 * the four projected corners and the rectangle's size, and must return the known positions.
 * Further tests cover rectangles that the constructor refuses and the archive form. A stored
 * rectangle goes through range checks too, and a refused load must leave the object as it was.
 */
#include "geometry/PlaneHomography.h"

#include "ArchiveTesting.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A known perspective (a plane tilted to the camera) takes the rectangle's corners into the
// picture; the homography built from those corners must give it back.
const cv::Matx33d planeToPicture(2.1, 0.3, 400, -0.2, 1.8, 300, 0.0004, -0.0007, 1);

// Works in homogeneous coordinates: the third component grows or shrinks with the position, and
// dividing by it gives the perspective. The origin yields (400, 300, 1) and so lands on (400,
// 300).
Vector2D project(const Vector2D& p) {
    const cv::Vec3d q = planeToPicture * cv::Vec3d(p[0], p[1], 1);
    return Vector2D(q[0] / q[2], q[1] / q[2]);
}

// The corners go around the rectangle from the origin, first along the width. The constructor
// relies on neighbours in the list being neighbours on the rectangle.
PlaneHomography::Corners seen(double width, double height) {
    return {project(Vector2D(0, 0)), project(Vector2D(width, 0)), project(Vector2D(width, height)),
            project(Vector2D(0, height))};
}

TEST(PlaneHomographyTest, MapsPositionsOnThePlaneAndBack) {
    const PlaneHomography plane(seen(300, 200), 300, 200);
    // The grid reaches 50 units beyond each side of the 300 by 200 rectangle, so positions outside
    // the corners are covered as well.
    for (double x = -50; x <= 350; x += 40)
        for (double y = -50; y <= 250; y += 30) {
            const Vector2D picture = project(Vector2D(x, y));
            const Vector2D p = plane.toPlane(picture);
            EXPECT_NEAR(p[0], x, 1e-8);
            EXPECT_NEAR(p[1], y, 1e-8);
            const Vector2D back = plane.toPicture(p);
            EXPECT_NEAR(back[0], picture[0], 1e-8);
            EXPECT_NEAR(back[1], picture[1], 1e-8);
        }
}

TEST(PlaneHomographyTest, UnitsPerPixelOfAPlainScale) {
    const PlaneHomography plane(
        {Vector2D(10, 10), Vector2D(410, 10), Vector2D(410, 210), Vector2D(10, 210)}, 100, 50);
    // 400 by 200 pixels stand for 100 by 50 units, so one pixel is 0.25 units. The picture
    // position (210, 110) is 200 and 100 pixels from the first corner, hence (50, 25).
    EXPECT_NEAR(plane.unitsPerPixel(Vector2D(200, 100)), 0.25, 1e-12);
    const Vector2D p = plane.toPlane(Vector2D(210, 110));
    EXPECT_NEAR(p[0], 50, 1e-10);
    EXPECT_NEAR(p[1], 25, 1e-10);
}

TEST(PlaneHomographyTest, RefusesDegenerateRectangles) {
    const char* around = "PlaneHomography - The corners do not go around a rectangle";
    struct Case {
        PlaneHomography::Corners corners;
        double width, height;
        const char* text;
    };
    // The corner cases are, in order: three corners on one line, an order whose sides cross, a
    // dent at (20, 20), two equal corners, a square of only 0.25 square pixels, and a coordinate
    // that is NaN. The last two keep good corners and spoil the size.
    const Case cases[] = {
        {{Vector2D(0, 0), Vector2D(100, 0), Vector2D(200, 0), Vector2D(0, 100)}, 1, 1, around},
        {{Vector2D(0, 0), Vector2D(100, 100), Vector2D(100, 0), Vector2D(0, 100)}, 1, 1, around},
        {{Vector2D(0, 0), Vector2D(100, 0), Vector2D(20, 20), Vector2D(0, 100)}, 1, 1, around},
        {{Vector2D(0, 0), Vector2D(0, 0), Vector2D(100, 100), Vector2D(0, 100)}, 1, 1, around},
        {{Vector2D(0, 0), Vector2D(0.5, 0), Vector2D(0.5, 0.5), Vector2D(0, 0.5)},
         1,
         1,
         "PlaneHomography - The rectangle's area is too small"},
        {{Vector2D(nan, 0), Vector2D(100, 0), Vector2D(100, 100), Vector2D(0, 100)},
         1,
         1,
         "PlaneHomography - A corner is not a picture position"},
        {seen(300, 200), 0, 200, "PlaneHomography - The rectangle's size must be numbers above 0"},
        {seen(300, 200), 300, nan,
         "PlaneHomography - The rectangle's size must be numbers above 0"}};
    for (const Case& c : cases) {
        try {
            PlaneHomography(c.corners, c.width, c.height);
            // Does not end the loop, so the remaining cases are still tried.
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    // Either way round is a rectangle.
    EXPECT_NO_THROW(PlaneHomography(
        {Vector2D(0, 0), Vector2D(0, 100), Vector2D(100, 100), Vector2D(100, 0)}, 1, 1));
}

class PlaneHomographyArchive : public testing::TestWithParam<archive_testing::Kind> {};

TEST_P(PlaneHomographyArchive, RoundTripAndARefusedRectangle) {
    const PlaneHomography saved(seen(300, 200), 300, 200);
    // Starts as a different rectangle, so equality after the round trip can only come from the
    // loaded data.
    PlaneHomography loaded(seen(10, 10), 10, 10);
    archive_testing::roundTrip(GetParam(), "Plane", saved, loaded);
    EXPECT_TRUE(loaded == saved);
    const Vector2D p = loaded.toPlane(project(Vector2D(123, 45)));
    EXPECT_NEAR(p[0], 123, 1e-8);

    using boost::serialization::make_nvp;
    // Returns a writer for the stored form, item by item in the order it is read. With x3 = 100
    // and width = 1 it would describe a proper square, so each case below spoils a single value.
    const auto stored = [](double x3, double width) {
        return [=](boost::archive::polymorphic_oarchive& archive) mutable {
            double corners[8] = {0, 0, 100, 0, x3, 100, 0, 100};
            const char* names[8] = {"X1", "Y1", "X2", "Y2", "X3", "Y3", "X4", "Y4"};
            for (int i = 0; i < 8; ++i)
                archive << make_nvp(names[i], corners[i]);
            double height = 1;
            archive << make_nvp("Width", width) << make_nvp("Height", height);
        };
    };
    const std::pair<const char*, std::function<void(boost::archive::polymorphic_oarchive&)>>
        cases[] = {{"X3", stored(2e9, 1)}, {"Width", stored(100, -1)}, {"Corners", stored(-50, 1)}};
    // 2e9 fails as a coordinate and -1 as a width. An x3 of -50 is acceptable by itself, but the
    // side leading to it then crosses the side from (0, 100) to (0, 0), so the corners are refused
    // as a whole.
    for (const auto& [item, write] : cases) {
        PlaneHomography target(seen(10, 10), 10, 10);
        try {
            archive_testing::read(
                GetParam(), archive_testing::write(GetParam(), write),
                [&](boost::archive::polymorphic_iarchive& a) { target.serialize(a, 0); });
            ADD_FAILURE() << item << " was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(),
                      std::string("PlaneHomography::serialize - ") + item + " out of range");
        }
        // The target must still equal its starting rectangle, so nothing is taken over before all
        // the checks have passed.
        EXPECT_TRUE(target == PlaneHomography(seen(10, 10), 10, 10));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlaneHomographyArchive,
                         testing::ValuesIn(archive_testing::allKinds), archive_testing::kindName);

} // namespace
