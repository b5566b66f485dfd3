/*
 * Checks the calibration stick, a line of known length drawn on the picture, by results worked out
 * by hand. The first test reads the pixel length, the scale and the angle from good ends; the
 * second feeds ends and lengths that must be refused with std::invalid_argument.
 */
#include "geometry/CalibrationStick.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CalibrationStickTest, GivesTheScaleAndTheDirection) {
    // 300 x 400 px: 500 px for 200 mm, rising to the right at atan(4/3) on the screen.
    const CalibrationStick stick(Vector2D(100, 500), Vector2D(400, 100), 200.0);
    EXPECT_DOUBLE_EQ(stick.pixels(), 500.0);
    EXPECT_DOUBLE_EQ(stick.unitsPerPixel(), 0.4);
    EXPECT_NEAR(stick.axisAngle(), 53.13010235415598, 1e-12);
    const LengthScale scale = stick.scale();
    EXPECT_EQ(scale.m, 200.0);
    EXPECT_EQ(scale.n, 500.0);
    // 500 px along x times 200 / 500 gives 200 units again.
    const Vector2D world = scale.scaleToWCS(Vector2D(500, 0));
    EXPECT_DOUBLE_EQ(world[0], 200.0);
    // The second end lies below the first, since y grows downwards on the picture: a falling stick
    // has a negative angle.
    EXPECT_NEAR(CalibrationStick(Vector2D(0, 0), Vector2D(0, 10), 1).axisAngle(), -90, 1e-12);
}

TEST(CalibrationStickTest, RefusesDegenerateInput) {
    struct Case {
        Vector2D from, to;
        double length;
        const char* text;
    };
    const char* same = "CalibrationStick - The ends are the same point";
    const char* length = "CalibrationStick - The length must be a number above 0";
    // An end that is not finite is refused with the text for coinciding ends, not one of its own.
    const Case cases[] = {
        {Vector2D(5, 5), Vector2D(5, 5), 10, same},   {Vector2D(nan, 5), Vector2D(5, 5), 10, same},
        {Vector2D(inf, 5), Vector2D(5, 5), 10, same}, {Vector2D(0, 0), Vector2D(5, 5), 0, length},
        {Vector2D(0, 0), Vector2D(5, 5), -1, length}, {Vector2D(0, 0), Vector2D(5, 5), nan, length},
        {Vector2D(0, 0), Vector2D(5, 5), inf, length}};
    for (const Case& c : cases) {
        try {
            CalibrationStick(c.from, c.to, c.length);
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
}

} // namespace
