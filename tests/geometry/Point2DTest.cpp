/*
 * Checks Point2D from construction through arithmetic, conversion to OpenCV points and in-place
 * moves to drawing and archiving. Results that binary floating point holds exactly are compared
 * with EXPECT_EQ, while the quarter turn gets a tolerance because its sine and cosine are rounded.
 * Drawing is checked at chosen pixels and against a reference circle made by OpenCV. Two
 * parameterised suites repeat one test body, one over rounding cases and one over archive kinds.
 */
#include "geometry/Point2D.h"
#include "imaging/Image.h"

#include "ArchiveTesting.h"
#include "PictureTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

using archive_testing::Kind;
using picture_testing::black;
using picture_testing::blackPicture;
using picture_testing::green;
using testing::ElementsAre;

namespace {

const double pi = std::acos(-1.0);

} // namespace

TEST(Point2DTest, ConstructionAndAccess) {
    const Point2D p(1.5, -2.0);
    EXPECT_EQ(p.getX(), 1.5);
    EXPECT_EQ(p.getY(), -2.0);
    EXPECT_EQ(p.getPosition()[0], 1.5);
    EXPECT_EQ(p.getPosition()[1], -2.0);
    EXPECT_EQ(Point2D().getX(), 0.0);
    EXPECT_EQ(Point2D().getY(), 0.0);
    Point2D q;
    q.setX(4.0);
    // The non-const getPosition hands out the stored vector itself, so a write to component 1 must
    // show up in getY.
    q.getPosition()[1] = 5.0;
    EXPECT_EQ(q.getX(), 4.0);
    EXPECT_EQ(q.getY(), 5.0);
}

TEST(Point2DTest, FloatPointsAreWidenedAndNarrowedBack) {
    const cv::Point2f f(0.1f, -123.456f);
    const Point2D p(f);
    // 0.1f widened to double is about 0.1000000015, not 0.1, so the expected value has to come
    // from the same float.
    EXPECT_EQ(p.getX(), static_cast<double>(0.1f));
    EXPECT_EQ(p.getY(), static_cast<double>(-123.456f));
    EXPECT_EQ(p.toCvPoint2D32f(), f);
    EXPECT_EQ(Point2D(0.1, 2.0).toCvPoint2D32f(), cv::Point2f(0.1f, 2.0f));
}

struct Rounding {
    double x, y;
    int expectedX, expectedY;
};

// GoogleTest prints a failing parameter with this operator; without it the case would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Rounding& r) {
    return out << "(" << r.x << ", " << r.y << ") to (" << r.expectedX << ", " << r.expectedY
               << ")";
}

class Point2DRoundingTest : public testing::TestWithParam<Rounding> {};

TEST_P(Point2DRoundingTest, ToCvPointRoundsHalvesToEven) {
    const Rounding r = GetParam();
    EXPECT_EQ(Point2D(r.x, r.y).toCvPoint(), cv::Point(r.expectedX, r.expectedY));
}

// 2.5 goes to 2 but 3.5 to 4, so ties go neither always up nor always down. 2.4999 and 2.5001 lie
// just either side of a tie, and -3.7 to -4 rules out cutting off the fraction.
INSTANTIATE_TEST_SUITE_P(Cases, Point2DRoundingTest,
                         testing::Values(Rounding{2.5, -2.5, 2, -2}, Rounding{3.5, 0.49, 4, 0},
                                         Rounding{1.5, -0.5, 2, 0}, Rounding{-1.5, 0.5, -2, 0},
                                         Rounding{2.4999, 2.5001, 2, 3},
                                         Rounding{-3.7, 10.2, -4, 10}));

TEST(Point2DTest, DistanceAndSquaredDistance) {
    const Point2D a(1.0, 2.0);
    const Point2D b(4.0, -2.0);
    // The offset is (-3, 4): 9 + 16 = 25, whose root is exactly 5, so no tolerance is needed.
    EXPECT_EQ(a.distance(b), 5.0);
    EXPECT_EQ(b.distance(a), 5.0);
    EXPECT_EQ(a.squaredDistance(b), 25.0);
    EXPECT_EQ(a.distance(a), 0.0);
}

TEST(Point2DTest, DifferencesOfPointsAndVectors) {
    const Vector2D fromBToA = Point2D(5.0, 1.0) - Point2D(2.0, 3.0);
    EXPECT_EQ(fromBToA[0], 3.0);
    EXPECT_EQ(fromBToA[1], -2.0);
    // Taking a vector from a point gives a point, whereas point minus point above gives a vector.
    // Here 5 - 1 = 4 and 1 - (-1) = 2.
    const Point2D moved = Point2D(5.0, 1.0) - Vector2D(1.0, -1.0);
    EXPECT_EQ(moved.getX(), 4.0);
    EXPECT_EQ(moved.getY(), 2.0);
}

TEST(Point2DTest, SwapExchangesPositions) {
    Point2D a(1.0, 2.0);
    Point2D b(3.0, 4.0);
    a.swap(b);
    EXPECT_EQ(a.getX(), 3.0);
    EXPECT_EQ(a.getY(), 4.0);
    EXPECT_EQ(b.getX(), 1.0);
    EXPECT_EQ(b.getY(), 2.0);
}

TEST(Point2DTest, CloneIsANewPointAtTheSamePosition) {
    const Point2D p(7.0, 8.0);
    const Geometry2D& figure = p;
    // The caller owns what clone returns, hence the unique_ptr. The call goes through the base
    // class to show that the copy still has the derived type.
    const std::unique_ptr<Geometry2D> copy(figure.clone());
    ASSERT_NE(copy.get(), &figure);
    const auto* point = dynamic_cast<Point2D*>(copy.get());
    // Fatal on purpose: the lines below dereference the pointer.
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getX(), 7.0);
    EXPECT_EQ(point->getY(), 8.0);
}

TEST(Point2DTest, TranslateAddsTheOffset) {
    Point2D p(1.0, 2.0);
    // The call must return the point itself, not a copy, so that moves can be chained.
    EXPECT_EQ(&p.translate(Vector2D(-3.0, 0.5)), &p);
    EXPECT_EQ(p.getX(), -2.0);
    EXPECT_EQ(p.getY(), 2.5);
}

TEST(Point2DTest, RotateTurnsAboutTheCentre) {
    Point2D p(3.0, 1.0);
    // Seen from the centre the point is at (2, 0). A quarter turn takes that to (0, 2), which is
    // (1, 3) once the centre is added back.
    EXPECT_EQ(&p.rotate(Point2D(1.0, 1.0), pi / 2), &p);
    EXPECT_NEAR(p.getX(), 1.0, 1e-12);
    EXPECT_NEAR(p.getY(), 3.0, 1e-12);
    Point2D centre(1.0, 1.0);
    // A point on the centre has a zero offset, so any angle leaves it exactly where it was.
    centre.rotate(Point2D(1.0, 1.0), 1.0);
    EXPECT_EQ(centre.getX(), 1.0);
    EXPECT_EQ(centre.getY(), 1.0);
}

TEST(Point2DTest, ScaleStretchesAboutTheCentre) {
    Point2D p(10.0, 10.0);
    EXPECT_EQ(&p.scale(Point2D(0.0, 0.0), 0.5), &p);
    EXPECT_EQ(p.getX(), 5.0);
    EXPECT_EQ(p.getY(), 5.0);
    Point2D q(10.0, 10.0);
    // Only the offset from the centre is scaled: 4 + (10 - 4) * 2 = 16 and 6 + (10 - 6) * 2 = 14.
    q.scale(Point2D(4.0, 6.0), 2.0);
    EXPECT_EQ(q.getX(), 16.0);
    EXPECT_EQ(q.getY(), 14.0);
}

TEST(Point2DTest, DrawFillsAGreenCircleOfRadiusSixAtTheRoundedCentre) {
    Image image = blackPicture(40, 30);
    // Rounds to (20, 10): 20.5 goes to the even 20, 10.5 to the even 10.
    Point2D(20.5, 10.5).draw(image);
    // at() takes the row first, so the centre (20, 10) is read as at(10, 20).
    const cv::Mat& m = image.get();
    EXPECT_EQ(m.at<cv::Vec3b>(10, 20), green);
    EXPECT_EQ(m.at<cv::Vec3b>(10, 26), green);
    EXPECT_EQ(m.at<cv::Vec3b>(10, 14), green);
    EXPECT_EQ(m.at<cv::Vec3b>(4, 20), green);
    EXPECT_EQ(m.at<cv::Vec3b>(16, 20), green);
    // Seven pixels from the centre is just outside the radius of six, in all four directions.
    EXPECT_EQ(m.at<cv::Vec3b>(10, 27), black);
    EXPECT_EQ(m.at<cv::Vec3b>(10, 13), black);
    EXPECT_EQ(m.at<cv::Vec3b>(3, 20), black);
    EXPECT_EQ(m.at<cv::Vec3b>(17, 20), black);
    // Five columns and five rows off the centre is a distance of about 7.07. A filled square would
    // cover this pixel, a circle of radius six does not.
    EXPECT_EQ(m.at<cv::Vec3b>(5, 15), black);

    Image reference = blackPicture(40, 30);
    cv::circle(reference.get(), cv::Point(20, 10), 6, cv::Scalar(0, 255, 0), cv::FILLED,
               cv::LINE_8);
    // NORM_INF is the largest difference in any channel of any pixel, so zero means the two
    // pictures are identical.
    EXPECT_EQ(cv::norm(image.get(), reference.get(), cv::NORM_INF), 0.0);
}

TEST(Point2DTest, DrawIsRelativeToTheRegionOfInterestAndClippedToIt) {
    Image image = blackPicture(60, 60);
    image.setROI(cv::Rect(10, 20, 30, 30));
    // The region starts at (10, 20), so the point (2, 5) lands on (12, 25) of the whole picture.
    Point2D(2.0, 5.0).draw(image);
    const cv::Mat& m = image.get();
    EXPECT_EQ(m.at<cv::Vec3b>(25, 12), green);
    EXPECT_EQ(m.at<cv::Vec3b>(25, 10), green);
    // The circle would reach x = 6 in the whole picture; the region ends it at x = 10.
    EXPECT_EQ(m.at<cv::Vec3b>(25, 9), black);
    // This is where the centre would be if the region's offset were ignored.
    EXPECT_EQ(m.at<cv::Vec3b>(5, 2), black);
    EXPECT_EQ(image.getROI(), cv::Rect(10, 20, 30, 30));
}

TEST(Point2DTest, PersistentFormIsTheEmptyBaseThenThePosition) {
    const auto elements =
        archive_testing::xmlElements(archive_testing::save(Kind::Xml, "P", Point2D(1.5, -2.0)));
    // The order of the paths is the order of writing: the base class part comes before the
    // position.
    EXPECT_THAT(archive_testing::paths(elements),
                ElementsAre("P", "P/Geometry2D", "P/Point", "P/Point/Vector",
                            "P/Point/Vector/count", "P/Point/Vector/item", "P/Point/Vector/item"));
    ASSERT_EQ(elements.size(), 7u);
    EXPECT_EQ(elements[0].attributes.at("version"), "0");
    EXPECT_EQ(elements[1].attributes.at("version"), "0");
    EXPECT_EQ(elements[1].text, "");
    EXPECT_EQ(elements[2].attributes.at("version"), "0");
    EXPECT_EQ(elements[4].text, "2");
    // The text is compared as a number, so the test does not depend on how the archive formats its
    // digits.
    EXPECT_EQ(std::stod(elements[5].text), 1.5);
    EXPECT_EQ(std::stod(elements[6].text), -2.0);
}

class Point2DArchiveTest : public testing::TestWithParam<Kind> {};

TEST_P(Point2DArchiveTest, RoundTripKeepsBothCoordinates) {
    const Point2D saved(123.456789, -0.1);
    // Starts away from the saved values, so a load that changes nothing would be noticed.
    Point2D loaded(1.0, 1.0);
    archive_testing::roundTrip(GetParam(), "P", saved, loaded);
    // Neither coordinate is exact in binary, so equality requires a text archive to write enough
    // digits to restore the same double.
    EXPECT_EQ(loaded.getX(), saved.getX());
    EXPECT_EQ(loaded.getY(), saved.getY());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Point2DArchiveTest, testing::ValuesIn(archive_testing::allKinds));
