/*
 * Checks the conversion between pixels and world lengths, where m world units correspond to n
 * pixels. One parameter table holds valid scales and is run in both directions; a second holds
 * scales that both conversions must refuse with their own message. The tests set the scale's
 * fields directly, so validity is a matter for the conversions and not for the assignment.
 */
#include "geometry/LengthScale.h"
#include "geometry/Vector2D.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <stdexcept>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(LengthScaleTest, StartsAtTheApplicationsDefault) {
    const LengthScale scale;
    EXPECT_EQ(scale.m, 120.0);
    EXPECT_EQ(scale.n, 1600.0);
    EXPECT_EQ(scale.angle, 45.0);
}

// The two vectors are the same length in either unit: world equals pixels times m / n, for each
// component.
struct Conversion {
    double m;
    double n;
    Vector2D pixels;
    Vector2D world;
};

// GoogleTest uses this operator to describe a failing parameter, which would otherwise appear as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Conversion& c) {
    return out << c.m << " for " << c.n << " px: (" << c.pixels[0] << ", " << c.pixels[1] << ") px";
}

class LengthScaleConversion : public testing::TestWithParam<Conversion> {};

TEST_P(LengthScaleConversion, PixelsToWorldAndBack) {
    LengthScale scale;
    scale.m = GetParam().m;
    scale.n = GetParam().n;
    // Each direction starts from the table's value rather than from the other's result, so errors
    // that cancel out cannot hide.
    const Vector2D world = scale.scaleToWCS(GetParam().pixels);
    EXPECT_DOUBLE_EQ(world[0], GetParam().world[0]);
    EXPECT_DOUBLE_EQ(world[1], GetParam().world[1]);
    const Vector2D pixels = scale.scaleToPCS(GetParam().world);
    EXPECT_DOUBLE_EQ(pixels[0], GetParam().pixels[0]);
    EXPECT_DOUBLE_EQ(pixels[1], GetParam().pixels[1]);
}

// For 120 over 1600 the factor is 0.075, so (40, -20) px becomes (3, -1.5); signs are kept. For
// 500 over 2 it is 250, so (0.5, 1) becomes (125, 250).
INSTANTIATE_TEST_SUITE_P(Scales, LengthScaleConversion,
                         testing::Values(Conversion{120, 1600, Vector2D(1600, 0), Vector2D(120, 0)},
                                         Conversion{120, 1600, Vector2D(40, -20),
                                                    Vector2D(3, -1.5)},
                                         Conversion{1, 1, Vector2D(7.25, 3), Vector2D(7.25, 3)},
                                         Conversion{500, 2, Vector2D(0.5, 1), Vector2D(125, 250)},
                                         Conversion{1e-6, 1e6, Vector2D(1e6, 0), Vector2D(1e-6, 0)},
                                         Conversion{30, 400, Vector2D(0, 0), Vector2D(0, 0)}));

struct InvalidScale {
    double m;
    double n;
};

std::ostream& operator<<(std::ostream& out, const InvalidScale& c) {
    return out << c.m << " for " << c.n << " px";
}

class LengthScaleInvalid : public testing::TestWithParam<InvalidScale> {};

// Both numbers must be above 0 (a number that is not a number is not); the angle plays no part.
TEST_P(LengthScaleInvalid, BothConversionsRefuseTheScale) {
    LengthScale scale;
    scale.m = GetParam().m;
    scale.n = GetParam().n;
    try {
        scale.scaleToWCS(Vector2D(1, 1));
        // Records the failure without leaving the test, so scaleToPCS is still tried.
        ADD_FAILURE() << "scaleToWCS accepted the scale";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Application::scaleToWCS - Invalid scale value");
    }
    try {
        scale.scaleToPCS(Vector2D(1, 1));
        ADD_FAILURE() << "scaleToPCS accepted the scale";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Application::scaleToPCS - Invalid scale value");
    }
}

// The pair -1, -1 has a positive quotient, so checking m / n alone would let it through. The NaN
// rows would pass a test written as "at or below 0", since each such comparison with NaN is false.
INSTANTIATE_TEST_SUITE_P(Scales, LengthScaleInvalid,
                         testing::Values(InvalidScale{0, 1600}, InvalidScale{120, 0},
                                         InvalidScale{0, 0}, InvalidScale{-120, 1600},
                                         InvalidScale{120, -1600}, InvalidScale{-1, -1},
                                         InvalidScale{nan, 1600}, InvalidScale{120, nan}));

} // namespace
