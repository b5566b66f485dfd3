/*
 * Checks Scale2D, a line carrying evenly spaced ticks that are copies of a template line placed by
 * its midpoint. The tests build the same scale through outputScale, transform it, and let
 * expectTicks compare the tick row with a start, a step and a length. A parameterised suite covers
 * small tick counts, and the last tests cover cloning and drawing.
 */
#include "geometry/Scale2D.h"
#include "imaging/Image.h"

#include "PictureTesting.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The scale bar of the output stage: (0, 0)-(0, 100), ten ticks stamped from (0, 0)-(4, 0).
Scale2D outputScale() {
    Line2D::ByMidPoint placer(Line2D(Point2D(0, 0), Point2D(4, 0)));
    return Scale2D(Line2D(Point2D(0, 0), Point2D(0, 100)), placer, 10);
}

// The ticks are handed out as pointers to a base type, so the cast also checks that each one
// really is a line. The index k must be below the tick count.
const Line2D& tick(const Scale2D& scale, std::size_t k) {
    const auto* line = dynamic_cast<const Line2D*>(scale.getTicks().getChild(k));
    EXPECT_NE(line, nullptr);
    return *line;
}

// Every tick is horizontal, of the given length and centred on x at y0 + k * step.
void expectTicks(const Scale2D& scale, double x, double y0, double step, double length) {
    // A failed ASSERT leaves this helper before any tick is read, but the calling test goes on.
    ASSERT_EQ(scale.getTicks().getCount(), 10u);
    for (std::size_t k = 0; k < 10; ++k) {
        const Line2D& t = tick(scale, k);
        EXPECT_NEAR(t.length(), length, 1e-9) << k;
        EXPECT_NEAR(t.endpoint(false).getY(), t.endpoint(true).getY(), 1e-9) << k;
        EXPECT_NEAR(t.midPoint().getX(), x, 1e-9) << k;
        EXPECT_NEAR(t.midPoint().getY(), y0 + k * step, 1e-9) << k;
    }
}

TEST(Scale2DTest, TenTicksCentredOnTheLine) {
    const Scale2D scale = outputScale();
    EXPECT_EQ(scale.getLine().endpoint(false).getY(), 0);
    EXPECT_EQ(scale.getLine().endpoint(true).getY(), 100);
    // Ten ticks leave nine gaps, so the step is 100 / 9, about 11.11, and not 10.
    expectTicks(scale, 0, 0, 100.0 / 9, 4);
    EXPECT_NEAR(tick(scale, 1).midPoint().getY(), 11.11111111111111, 1e-12);
    // The template is 4 long and is centred on the line, so a tick runs from x = -2 to x = 2.
    EXPECT_EQ(tick(scale, 0).endpoint(false).getX(), -2);
    EXPECT_EQ(tick(scale, 9).endpoint(true).getX(), 2);
}

TEST(Scale2DTest, ScaledByTwo) {
    Scale2D scale = outputScale();
    EXPECT_EQ(&scale.scale(Point2D(0, 0), 2), &scale);
    EXPECT_NEAR(scale.getLine().length(), 200, 1e-12);
    // The ticks grow with the line: their length goes from 4 to 8 and the step from 100 / 9 to 200
    // / 9.
    expectTicks(scale, 0, 0, 200.0 / 9, 8);
}

TEST(Scale2DTest, TranslatedBy64And48) {
    Scale2D scale = outputScale();
    EXPECT_EQ(&scale.translate(Vector2D(64, 48)), &scale);
    EXPECT_EQ(scale.getLine().endpoint(false).getX(), 64);
    EXPECT_EQ(scale.getLine().endpoint(false).getY(), 48);
    EXPECT_EQ(scale.getLine().endpoint(true).getY(), 148);
    expectTicks(scale, 64, 48, 100.0 / 9, 4);
}

TEST(Scale2DTest, RotationTurnsLineAndTicksTogether) {
    Scale2D scale = outputScale();
    // A turn by -90 degrees takes (0, 100) to (100, 0), so the line now lies along x.
    scale.rotate(Point2D(0, 0), -M_PI / 2);
    EXPECT_NEAR(scale.getLine().endpoint(true).getX(), 100, 1e-9);
    EXPECT_NEAR(scale.getLine().endpoint(true).getY(), 0, 1e-9);
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_NEAR(tick(scale, k).midPoint().getX(), k * 100.0 / 9, 1e-9);
        EXPECT_NEAR(tick(scale, k).midPoint().getY(), 0, 1e-9);
        // The ticks were horizontal, so after the turn both ends of each share one x.
        EXPECT_NEAR(tick(scale, k).endpoint(false).getX(), tick(scale, k).endpoint(true).getX(),
                    1e-9);
    }
}

class TickCountTest : public testing::TestWithParam<unsigned> {};

TEST_P(TickCountTest, FirstAndLastTickOnTheEndPoints) {
    Line2D::ByMidPoint placer(Line2D(Point2D(0, 0), Point2D(4, 0)));
    const unsigned count = GetParam();
    const Scale2D scale(Line2D(Point2D(10, 20), Point2D(10, 50)), placer, count);
    // The first and the last tick belong on the two end points, which takes at least two ticks; a
    // count of 0 or 1 gives none.
    const unsigned expected = count < 2 ? 0 : count;
    ASSERT_EQ(scale.getTicks().getCount(), expected);
    if (expected == 0)
        return;
    // With a count of 3, for example, the ticks sit at y = 20, 35 and 50.
    EXPECT_NEAR(tick(scale, 0).midPoint().getY(), 20, 1e-12);
    EXPECT_NEAR(tick(scale, expected - 1).midPoint().getY(), 50, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Counts, TickCountTest, testing::Values(0u, 1u, 2u, 3u, 10u));

TEST(Scale2DTest, CloneIsIndependent) {
    Scale2D scale = outputScale();
    std::unique_ptr<Scale2D> copy(scale.clone());
    copy->translate(Vector2D(5, 5));
    EXPECT_EQ(scale.getLine().endpoint(false).getX(), 0);
    expectTicks(scale, 0, 0, 100.0 / 9, 4);
    expectTicks(*copy, 5, 5, 100.0 / 9, 4);
    // Different addresses show that the ticks were copied too and are not shared with the
    // original.
    EXPECT_NE(copy->getTicks().getChild(0), scale.getTicks().getChild(0));
}

TEST(Scale2DTest, DrawsTheLineAndTheTicks) {
    Scale2D scale = outputScale();
    // The move puts the line at (20, 10)-(20, 110). Scaling about its own start then gives (20,
    // 10)-(20, 210), with ticks from x = 16 to x = 24.
    scale.translate(Vector2D(20, 10)).scale(Point2D(20, 10), 2);
    Image image = picture_testing::blackPicture(60, 220);
    scale.draw(image);
    const cv::Mat& pixels = image.get();
    const cv::Vec3b& green = picture_testing::green;
    EXPECT_EQ(pixels.at<cv::Vec3b>(110, 20), green);       // on the line
    EXPECT_EQ(pixels.at<cv::Vec3b>(10, 24), green);        // first tick, right half
    EXPECT_EQ(pixels.at<cv::Vec3b>(210, 16), green);       // last tick, left half
    // The first two ticks are at y = 10 and about y = 32.2, so row 20 is clear of both.
    EXPECT_EQ(pixels.at<cv::Vec3b>(20, 24), cv::Vec3b());  // between two ticks
    EXPECT_EQ(pixels.at<cv::Vec3b>(110, 40), cv::Vec3b()); // off the figure
}

} // namespace
