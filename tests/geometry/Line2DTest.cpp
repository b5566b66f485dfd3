/*
 * Checks a line segment held as two points: access, measurement, transforms, placement by its
 * middle, drawing and archiving. Most geometric checks go through expectLine, which reads both
 * endpoints and compares exactly unless given a tolerance. Drawing is compared pixel by pixel with
 * the picture library's own line. The archive tests fix the order of the stored elements and then
 * load the line back from each kind of archive.
 */
#include "geometry/Line2D.h"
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

// The cosine of pi is -1, so this gives pi without relying on the M_PI macro.
const double pi = std::acos(-1.0);

// With the default tolerance of 0 the values must be equal; rotations pass 1e-12 because their
// sine and cosine are rounded.
void expectPoint(const Point2D& p, double x, double y, double tolerance = 0.0) {
    EXPECT_NEAR(p.getX(), x, tolerance);
    EXPECT_NEAR(p.getY(), y, tolerance);
}

// The flag picks the end: false is the start point, true the end point.
void expectLine(const Line2D& line, double x0, double y0, double x1, double y1,
                double tolerance = 0.0) {
    expectPoint(line.endpoint(false), x0, y0, tolerance);
    expectPoint(line.endpoint(true), x1, y1, tolerance);
}

} // namespace

TEST(Line2DTest, EndpointsByReference) {
    Line2D line(Point2D(1.0, 2.0), Point2D(3.0, 4.0));
    expectLine(line, 1.0, 2.0, 3.0, 4.0);
    // The setters act on the line's own points, so the next check sees 9 and -1 there while the
    // other two coordinates stay as they were.
    line.endpoint(true).setX(9.0);
    line.endpoint(false).setY(-1.0);
    expectLine(line, 1.0, -1.0, 9.0, 4.0);
    expectLine(Line2D(), 0.0, 0.0, 0.0, 0.0);
}

TEST(Line2DTest, PointsAlongTheLineAndLength) {
    const Line2D line(Point2D(0.0, 0.0), Point2D(0.0, 100.0));
    // The parameter is a fraction of the way from start to end and is not clamped: -0.5 on a line
    // of length 100 gives 50 before the start.
    expectPoint(line.pointAt(1.0 / 9.0), 0.0, 100.0 / 9.0, 1e-12);
    expectPoint(line.midPoint(), 0.0, 50.0);
    expectPoint(line.pointAt(0.0), 0.0, 0.0);
    expectPoint(line.pointAt(1.0), 0.0, 100.0);
    expectPoint(line.pointAt(-0.5), 0.0, -50.0);
    EXPECT_EQ(line.length(), 100.0);
    // The offset between the ends is (3, 4), hence length 5, and the middle is ((1 + 4) / 2, (1 +
    // 5) / 2).
    const Line2D slanted(Point2D(1.0, 1.0), Point2D(4.0, 5.0));
    EXPECT_EQ(slanted.length(), 5.0);
    expectPoint(slanted.midPoint(), 2.5, 3.0);
}

TEST(Line2DTest, CloneCopiesBothPoints) {
    const Line2D line(Point2D(1.0, 2.0), Point2D(3.0, 4.0));
    const Geometry2D& figure = line;
    const std::unique_ptr<Geometry2D> copy(figure.clone());
    ASSERT_NE(copy.get(), &figure);
    const auto* cloned = dynamic_cast<Line2D*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    expectLine(*cloned, 1.0, 2.0, 3.0, 4.0);
}

TEST(Line2DTest, TranslateMovesBothPoints) {
    Line2D line(Point2D(1.0, 2.0), Point2D(3.0, 4.0));
    EXPECT_EQ(&line.translate(Vector2D(10.0, -1.0)), &line);
    expectLine(line, 11.0, 1.0, 13.0, 3.0);
}

TEST(Line2DTest, RotateTurnsBothPointsAboutTheCentre) {
    Line2D line(Point2D(1.0, 0.0), Point2D(2.0, 0.0));
    EXPECT_EQ(&line.rotate(Point2D(0.0, 0.0), pi / 2), &line);
    // A positive angle turns the x axis towards the y axis, so (1, 0) goes to (0, 1). The length
    // is checked because a turn must not stretch the line.
    expectLine(line, 0.0, 1.0, 0.0, 2.0, 1e-12);
    EXPECT_NEAR(line.length(), 1.0, 1e-12);
}

TEST(Line2DTest, ScaleAboutTheStartKeepsTheStartFixed) {
    Line2D line(Point2D(2.0, 3.0), Point2D(4.0, 7.0));
    EXPECT_EQ(&line.scale(Point2D(2.0, 3.0), 3.0), &line);
    // The end lies (2, 4) from the centre; three times that is (6, 12), which added to (2, 3)
    // gives (8, 15). Scaling by 0.5 about the origin then halves all coordinates.
    expectLine(line, 2.0, 3.0, 8.0, 15.0);
    line.scale(Point2D(0.0, 0.0), 0.5);
    expectLine(line, 1.0, 1.5, 4.0, 7.5);
}

TEST(Line2DTest, ByMidPointPlacesAbsolutely) {
    const Line2D shape(Point2D(0.0, 0.0), Point2D(4.0, 0.0));
    Line2D::ByMidPoint placer(shape);
    Geometry2D::AbsolutePositioning& positioning = placer;
    // The middle (2, 0) goes to (0, 50), so the ends land 2 to either side of it.
    Geometry2D& first = positioning.place(Point2D(0.0, 50.0), 0.0);
    auto* line = dynamic_cast<Line2D*>(&first);
    ASSERT_NE(line, nullptr);
    expectLine(*line, -2.0, 50.0, 2.0, 50.0);
    Geometry2D& second = positioning.place(Point2D(10.0, 10.0), 0.0);
    // The placer hands out the same object each time, so a second call moves the line the caller
    // already holds. The position is absolute: the result is centred on (10, 10), with nothing
    // left over from the first call.
    EXPECT_EQ(&second, &first);
    expectLine(*line, 8.0, 10.0, 12.0, 10.0);
    // The template is a copy: the line it was built from stays where it was.
    expectLine(shape, 0.0, 0.0, 4.0, 0.0);
}

TEST(Line2DTest, ByMidPointTurnsAboutTheTarget) {
    Line2D::ByMidPoint placer(Line2D(Point2D(0.0, 0.0), Point2D(4.0, 0.0)));
    // Centred on (5, 5) the line runs from (3, 5) to (7, 5); the quarter turn about that target
    // gives (5, 3) and (5, 7). The placer is a named variable because the reference is used after
    // the call.
    const Line2D& line = placer.place(Point2D(5.0, 5.0), pi / 2);
    expectLine(line, 5.0, 3.0, 5.0, 7.0, 1e-12);
}

TEST(Line2DTest, DrawIsAGreenLineThreePixelsThickBetweenTheRoundedPoints) {
    Image image = blackPicture(40, 30);
    // Rounds to (2, 10) and (30, 10).
    Line2D(Point2D(2.5, 10.4), Point2D(30.4, 9.5)).draw(image);
    // Both ties go to the even neighbour: 2.5 becomes 2 and 9.5 becomes 10.
    const cv::Mat& m = image.get();
    for (int x = 2; x <= 30; ++x)
        EXPECT_EQ(m.at<cv::Vec3b>(10, x), green) << "x " << x;
    // Three pixels of thickness cover rows 9 to 11, so rows 7 and 13 are clear of the line, and
    // column 35 is well past its end.
    EXPECT_EQ(m.at<cv::Vec3b>(7, 16), black);
    EXPECT_EQ(m.at<cv::Vec3b>(13, 16), black);
    EXPECT_EQ(m.at<cv::Vec3b>(10, 35), black);

    // The library's own rendering of that line: 3 pixels thick, 8-connected, no other width.
    const auto drawn = [](int thickness) {
        Image reference = blackPicture(40, 30);
        cv::line(reference.get(), cv::Point(2, 10), cv::Point(30, 10), cv::Scalar(0, 255, 0),
                 thickness, cv::LINE_8);
        return reference.get();
    };
    EXPECT_EQ(cv::norm(m, drawn(3), cv::NORM_INF), 0.0);
    // Widths 1 and 5 must differ, which shows that the comparison can tell thicknesses apart.
    EXPECT_GT(cv::norm(m, drawn(1), cv::NORM_INF), 0.0);
    EXPECT_GT(cv::norm(m, drawn(5), cv::NORM_INF), 0.0);
}

TEST(Line2DTest, DrawIsRelativeToTheRegionOfInterest) {
    Image image = blackPicture(60, 60);
    image.setROI(cv::Rect(10, 20, 30, 30));
    Line2D(Point2D(0.0, 5.0), Point2D(20.0, 5.0)).draw(image);
    const cv::Mat& m = image.get();
    // The region starts at (10, 20), so the line at y = 5 appears in row 25 of the whole picture,
    // from column 10 on. Pixel (5, 5) would be green if the offset were ignored, and column 9 if
    // the thick end spilled over the region's left edge.
    EXPECT_EQ(m.at<cv::Vec3b>(25, 20), green);
    EXPECT_EQ(m.at<cv::Vec3b>(5, 5), black);
    EXPECT_EQ(m.at<cv::Vec3b>(25, 9), black);
}

TEST(Line2DTest, PersistentFormIsTheBaseThenStartAndEndPoints) {
    const Line2D line(Point2D(1.0, 2.0), Point2D(3.0, 4.0));
    const auto elements = archive_testing::xmlElements(archive_testing::save(Kind::Xml, "L", line));
    EXPECT_THAT(archive_testing::paths(elements),
                ElementsAre("L", "L/Geometry2D", "L/StartPoint", "L/StartPoint/Geometry2D",
                            "L/StartPoint/Point", "L/StartPoint/Point/Vector",
                            "L/StartPoint/Point/Vector/count", "L/StartPoint/Point/Vector/item",
                            "L/StartPoint/Point/Vector/item", "L/EndPoint", "L/EndPoint/Geometry2D",
                            "L/EndPoint/Point", "L/EndPoint/Point/Vector",
                            "L/EndPoint/Point/Vector/count", "L/EndPoint/Point/Vector/item",
                            "L/EndPoint/Point/Vector/item"));
    for (const char* path : {"L", "L/Geometry2D", "L/StartPoint", "L/StartPoint/Point"})
        EXPECT_EQ(archive_testing::find(elements, path).attributes["version"], "0") << path;
    // Guards the fixed positions below: elements 7 and 8 are the start point's x and y, 14 and 15
    // the end point's.
    ASSERT_EQ(elements.size(), 16u);
    EXPECT_EQ(std::stod(elements[7].text), 1.0);
    EXPECT_EQ(std::stod(elements[8].text), 2.0);
    EXPECT_EQ(std::stod(elements[14].text), 3.0);
    EXPECT_EQ(std::stod(elements[15].text), 4.0);
}

class Line2DArchiveTest : public testing::TestWithParam<Kind> {};

TEST_P(Line2DArchiveTest, RoundTripKeepsBothPoints) {
    // 0.1 and 2/3 have no exact binary form, so a text archive has to write enough digits to
    // restore the same double. The check allows no difference.
    const Line2D saved(Point2D(-1.25, 0.1), Point2D(1e6, 2.0 / 3.0));
    Line2D loaded;
    archive_testing::roundTrip(GetParam(), "L", saved, loaded);
    expectLine(loaded, -1.25, 0.1, 1e6, 2.0 / 3.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Line2DArchiveTest, testing::ValuesIn(archive_testing::allKinds));
