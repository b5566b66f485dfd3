/*
 * Checks the way from a picture position to world coordinates and back through Calibration: lens,
 * perspective plane or scale, then the frame. The perspective tests make their own picture
 * positions from a known homography and lens, so the plane's millimetres are the known answer that
 * toWorld and toPlane must give back. The rest checks that the parts can be set in either order,
 * and that storing keeps set parts and clears cleared ones.
 */
#include "geometry/Calibration.h"

#include "ArchiveTesting.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// The scale states m world units for n pixels: scale(120, 1600) is 0.075 units a pixel, so 1600 px
// measure 120.
LengthScale scale(double m, double n) {
    LengthScale s;
    s.m = m;
    s.n = n;
    return s;
}

const CameraModel lens(1000, 1000, 640, 480, {-0.25, 0.1, 0, 0, 0}, cv::Size(1280, 960));

// A plane seen in perspective: plane (mm) to ideal picture positions.
const cv::Matx33d planeToIdeal(3.2, 0.2, 200, -0.1, 2.9, 150, 0.0003, 0.0006, 1);

// The forward path that Calibration has to invert: homography, division by the third coordinate,
// then the lens. Plane (200, 150) gives (870, 565, 1.15), so the ideal position is about (756.5,
// 491.3) before distort moves it.
Vector2D seenOnPicture(const Vector2D& plane) {
    const cv::Vec3d q = planeToIdeal * cv::Vec3d(plane[0], plane[1], 1);
    return lens.distort(Vector2D(q[0] / q[2], q[1] / q[2]));
}

// Without a lens, a perspective or another frame, a position is what the scale alone makes.
TEST(CalibrationTest, NothingSetMeasuresAsTheScale) {
    const Calibration calibration;
    const LengthScale s = scale(120, 1600);
    for (const Vector2D& p : {Vector2D(0, 0), Vector2D(1600, 0), Vector2D(40.5, -20.25)}) {
        const Vector2D world = calibration.toWorld(p, Vector2D(0, 0), s);
        const Vector2D expected = s.scaleToWCS(p);
        // Compared exactly, not within a tolerance: an unset calibration must not add even a
        // rounding error to the scale's result.
        EXPECT_EQ(world[0], expected[0]);
        EXPECT_EQ(world[1], expected[1]);
    }
    // A scale of zero units gives no measure and must be refused when it is used.
    EXPECT_THROW(calibration.toWorld(Vector2D(1, 1), Vector2D(0, 0), scale(0, 1)),
                 std::runtime_error);
}

TEST(CalibrationTest, ScaleAndFrameWithoutLens) {
    Calibration calibration;
    calibration.frame().setYUp(true);
    calibration.frame().setOrigin(Vector2D(100, 200));
    // The position lies 10 px right of and 20 px above the origin. At half a unit a pixel that is
    // 5 and -10, and the y-up frame turns the second into +10.
    const Vector2D world = calibration.toWorld(Vector2D(110, 180), Vector2D(100, 200), scale(1, 2));
    EXPECT_DOUBLE_EQ(world[0], 5);
    EXPECT_DOUBLE_EQ(world[1], 10);
    const Vector2D back = calibration.toPicture(world, Vector2D(100, 200), scale(1, 2));
    EXPECT_DOUBLE_EQ(back[0], 110);
    EXPECT_DOUBLE_EQ(back[1], 180);
}

// Lens, perspective and a y-up frame following a point: the plane's positions come back.
TEST(CalibrationTest, LensAndPerspectiveGiveThePlanesPositions) {
    Calibration calibration;
    calibration.setLens(lens);
    // The corners are given as the lens shows them, going round the rectangle from its origin:
    // along the 200 mm side first, then along the 150 mm side.
    calibration.setPlane({seenOnPicture(Vector2D(0, 0)), seenOnPicture(Vector2D(200, 0)),
                          seenOnPicture(Vector2D(200, 150)), seenOnPicture(Vector2D(0, 150))},
                         200, 150);
    calibration.frame().setYUp(true);
    calibration.frame().followPoint(1);
    const Vector2D origin = seenOnPicture(Vector2D(50, 40));
    // toWorld takes a scale even where a perspective gives the size; a factor of one leaves the
    // expected millimetres as they are.
    const LengthScale unused = scale(1, 1);
    // The grid reaches 20 mm beyond the rectangle's left, top and right edges and 10 mm below it,
    // so positions outside the four corners are measured too.
    for (double x = -20; x <= 220; x += 30)
        for (double y = -20; y <= 170; y += 30) {
            const Vector2D picture = seenOnPicture(Vector2D(x, y));
            const Vector2D world = calibration.toWorld(picture, origin, unused);
            EXPECT_NEAR(world[0], x - 50, 1e-6);
            // The origin is plane point (50, 40) and the plane's own y runs down, so y-up reverses
            // the difference: plane (40, 10) must read (-10, 30).
            EXPECT_NEAR(world[1], 40 - y, 1e-6);
            const Vector2D back = calibration.toPicture(world, origin, unused);
            EXPECT_NEAR(back[0], picture[0], 1e-6);
            EXPECT_NEAR(back[1], picture[1], 1e-6);
        }
}

// A perspective set as seen keeps measuring the plane when a lens comes after it, and again
// when that lens is replaced by another: its corners are seen again through each new lens.
TEST(CalibrationTest, ReplacingTheLensKeepsThePerspectiveWhereItWasSeen) {
    const PlaneHomography::Corners seen = {
        seenOnPicture(Vector2D(0, 0)), seenOnPicture(Vector2D(200, 0)),
        seenOnPicture(Vector2D(200, 150)), seenOnPicture(Vector2D(0, 150))};
    Calibration calibration;
    calibration.setPlane(seen, 200, 150);
    const CameraModel other(900, 900, 600, 500, {0.1, 0, 0, 0, 0}, cv::Size(1280, 960));
    const LengthScale unused = scale(1, 1);
    // The first pass adds a lens to a calibration that has none, the second replaces that lens.
    // The order matters: the loop must end with the lens through which the corners were made.
    for (const CameraModel& first : {other, lens}) {
        calibration.replaceLens(first);
        ASSERT_TRUE(calibration.getLens());
        EXPECT_EQ(*calibration.getLens(), first);
    }
    // The reference is built the plain way, lens first and then plane. If the replaced calibration
    // had kept corners corrected by an earlier lens, they would differ from these.
    Calibration direct;
    direct.setLens(lens);
    direct.setPlane(seen, 200, 150);
    ASSERT_TRUE(calibration.getPlane());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(calibration.getPlane()->getCorners()[i][0],
                    direct.getPlane()->getCorners()[i][0], 1e-6);
        EXPECT_NEAR(calibration.getPlane()->getCorners()[i][1],
                    direct.getPlane()->getCorners()[i][1], 1e-6);
    }
    // toPlane takes no origin and gives the plane's own coordinates, so (120, 70) comes back
    // without a shift or a turned y.
    const Vector2D onPlane = calibration.toPlane(seenOnPicture(Vector2D(120, 70)), unused);
    EXPECT_NEAR(onPlane[0], 120, 1e-6);
    EXPECT_NEAR(onPlane[1], 70, 1e-6);
}

class CalibrationArchive : public testing::TestWithParam<archive_testing::Kind> {};

TEST_P(CalibrationArchive, RoundTripKeepsEveryPart) {
    Calibration saved;
    saved.setLens(lens);
    saved.setPlane({Vector2D(10, 10), Vector2D(300, 20), Vector2D(310, 250), Vector2D(5, 240)}, 100,
                   80);
    saved.frame().setUnit("cm");
    saved.frame().setAxisAngle(12.5);
    Calibration loaded;
    archive_testing::roundTrip(GetParam(), "Calibration", saved, loaded);
    EXPECT_TRUE(loaded == saved);
    ASSERT_TRUE(loaded.getLens());
    ASSERT_TRUE(loaded.getPlane());

    // Parts cleared again are stored as cleared.
    saved.clearLens();
    saved.clearPlane();
    // The target still holds the lens and the plane of the first round trip, so this also shows
    // that reading clears parts the archive states as absent.
    archive_testing::roundTrip(GetParam(), "Calibration", saved, loaded);
    EXPECT_FALSE(loaded.getLens());
    EXPECT_FALSE(loaded.getPlane());
    EXPECT_EQ(loaded.frame().getUnit(), "cm");
}

INSTANTIATE_TEST_SUITE_P(Kinds, CalibrationArchive, testing::ValuesIn(archive_testing::allKinds),
                         archive_testing::kindName);

TEST(CalibrationArchiveTest, XmlNamesTheParts) {
    const std::string xml =
        archive_testing::save(archive_testing::Kind::Xml, "Calibration", Calibration());
    const auto elements = archive_testing::xmlElements(xml);
    EXPECT_EQ(archive_testing::find(elements, "Calibration/HasLens").text, "0");
    EXPECT_EQ(archive_testing::find(elements, "Calibration/Frame/Unit").text, "mm");
    // The lens items are written even when HasLens is 0, with the values of a default model. The
    // 17 decimals are enough to read a double back exactly.
    EXPECT_EQ(archive_testing::find(elements, "Calibration/Lens/Fx").text,
              "1.00000000000000000e+00");
}

} // namespace
