/*
 * Checks how a Measure names itself, validates its points, computes distances, strains and angles,
 * and survives being stored and loaded. The value tests place points with the local at helper and
 * pass them on together with a Context that carries scale, reference length and strain unit. NaN
 * stands for "no value" throughout. The storage tests first round-trip whole measures through each
 * archive kind, then write the single items by hand, so that values the constructor would refuse
 * can reach serialize.
 */
#include "process/records/Measure.h"

#include "ArchiveTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// NaN compares unequal even to itself, so results are tested with std::isnan and not with
// EXPECT_EQ or EXPECT_NEAR.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Positions of P1, P2, ... in that order.
Measure::Positions at(std::vector<Point2D> points) {
    // Index 0 holds P1, so point number n is found at index n - 1; resetting positions[1]
    // therefore takes P2 away.
    Measure::Positions positions;
    for (const Point2D& point : points)
        positions.emplace_back(point);
    return positions;
}

TEST(MeasureTest, NamesAndHeaders) {
    struct Case {
        Measure measure;
        std::string name;
        std::vector<std::string> micro;
        std::vector<std::string> percent;
    };
    // A distance fills two columns, pixels and length unit, and the other kinds one. The strain
    // unit changes only the strain's heading, which is why micro and percent agree in the other
    // rows.
    const Case cases[] = {
        {Measure(Measure::Kind::Distance, 1, 2),
         "P1-P2 distance",
         {"P1-P2 distance [px]", "P1-P2 distance [length unit]"},
         {"P1-P2 distance [px]", "P1-P2 distance [length unit]"}},
        {Measure(Measure::Kind::Strain, 3, 12),
         "P3-P12 strain",
         {"P3-P12 strain [µε]"},
         {"P3-P12 strain [%]"}},
        {Measure(Measure::Kind::Angle, 1, 2, 3),
         "P1-P2-P3 angle",
         {"P1-P2-P3 angle [°]"},
         {"P1-P2-P3 angle [°]"}},
        {Measure(Measure::Kind::Inclination, 2, 1),
         "P2-P1 angle",
         {"P2-P1 angle [°]"},
         {"P2-P1 angle [°]"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.measure.name(), c.name);
        EXPECT_EQ(c.measure.columnHeaders(Measure::StrainUnit::Microstrain), c.micro);
        EXPECT_EQ(c.measure.columnHeaders(Measure::StrainUnit::Percent), c.percent);
    }
    EXPECT_STREQ(Measure::kindLabel(Measure::Kind::Inclination), "Angle to Horizontal");
}

// Point numbers run from 1 to 64. An angle needs a third point, while the other kinds must leave
// it at 0, so a distance with third = 3 is refused as out of range and not ignored.
TEST(MeasureTest, RefusesBadPointsAndGaugeLengths) {
    struct Case {
        Measure::Kind kind;
        unsigned first, second, third;
        // Empty means that no gauge length is given, which is valid; a gauge length of 0.0 is one
        // that is given and refused.
        std::optional<double> gauge;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {Measure::Kind::Distance, 0, 2, 0, {}, "Measure - Point number out of range"},
        {Measure::Kind::Distance, 1, 65, 0, {}, "Measure - Point number out of range"},
        {Measure::Kind::Distance, 1, 2, 3, {}, "Measure - Point number out of range"},
        {Measure::Kind::Angle, 1, 2, 0, {}, "Measure - Point number out of range"},
        {Measure::Kind::Angle, 1, 2, 65, {}, "Measure - Point number out of range"},
        {Measure::Kind::Strain, 4, 4, 0, {}, "Measure - Points must be distinct"},
        {Measure::Kind::Angle, 1, 2, 1, {}, "Measure - Points must be distinct"},
        {Measure::Kind::Angle, 1, 2, 2, {}, "Measure - Points must be distinct"},
        {Measure::Kind::Strain, 1, 2, 0, 0.0, "Measure - Gauge length out of range"},
        {Measure::Kind::Strain, 1, 2, 0, -1.0, "Measure - Gauge length out of range"},
        {Measure::Kind::Strain, 1, 2, 0, inf, "Measure - Gauge length out of range"},
        {Measure::Kind::Strain, 1, 2, 0, nan, "Measure - Gauge length out of range"},
        {Measure::Kind::Distance, 1, 2, 0, 5.0, "Measure - Gauge length is for strain only"},
    };
    for (const Case& c : cases) {
        try {
            Measure(c.kind, c.first, c.second, c.third, c.gauge);
            // Reached only when the constructor accepted the bad arguments; without it such a row
            // would pass silently.
            ADD_FAILURE() << c.text;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    // The limits themselves are allowed: 64 as the highest point number, and any positive finite
    // gauge length however small.
    EXPECT_NO_THROW(Measure(Measure::Kind::Angle, 64, 1, 63));
    EXPECT_NO_THROW(Measure(Measure::Kind::Strain, 1, 2, 0, 1e-300));
}

TEST(MeasureTest, DistanceAndStrainValues) {
    // P1 (10, 10), P2 (13, 14): 5 px apart; 0.5 length units a pixel.
    const Measure::Positions positions = at({Point2D(10, 10), Point2D(13, 14)});
    Measure::Context context;
    // The 3-4-5 triangle and the factor 0.5 are exact in binary, so the column values 5 px and 5 *
    // 0.5 = 2.5 can be compared with plain equality.
    context.lengthPerPixel = 0.5;
    context.firstLength = 4.0;
    const Measure distance(Measure::Kind::Distance, 1, 2);
    EXPECT_EQ(distance.columnValues(positions, context), (std::vector<double>{5.0, 2.5}));
    EXPECT_DOUBLE_EQ(distance.pixelLength(positions), 5.0);
    // Against the first Record's 4 px: (5 - 4) / 4.
    const Measure strain(Measure::Kind::Strain, 2, 1);
    // (5 - 4) / 4 = 0.25, which is 250000 microstrain or 25 percent. Naming the points as 2, 1
    // changes nothing, as a length has no direction.
    EXPECT_DOUBLE_EQ(strain.value(positions, context), 250000.0);
    context.strainUnit = Measure::StrainUnit::Percent;
    EXPECT_DOUBLE_EQ(strain.value(positions, context), 25.0);
    // Against a gauge length of 2 length units: 2.5 length units now.
    const Measure gauged(Measure::Kind::Strain, 1, 2, 0, 2.0);
    // (2.5 - 2) / 2 = 0.25 again, but through the scale: a gauge length replaces firstLength as
    // the reference and is given in length units, not pixels.
    EXPECT_DOUBLE_EQ(gauged.value(positions, context), 25.0);
    // No scale, no reference: no value rather than a wrong one.
    context.lengthPerPixel = 0.0;
    // A scale of 0 takes the value from whatever needs length units: the gauged strain and the
    // distance's value. The strain against firstLength compares pixels with pixels and keeps its
    // 25 percent until that reference is gone too.
    EXPECT_TRUE(std::isnan(gauged.value(positions, context)));
    EXPECT_TRUE(std::isnan(distance.value(positions, context)));
    EXPECT_DOUBLE_EQ(strain.value(positions, context), 25.0);
    context.firstLength = nan;
    EXPECT_TRUE(std::isnan(strain.value(positions, context)));
}

TEST(MeasureTest, AnglesAreCounterClockwiseOnTheScreen) {
    // The picture's y points down: (0, -1) is up on the screen.
    struct Case {
        Point2D to;
        double angle;
    };
    // Covers the axes and two diagonals. Straight left must give +180 and not -180, and the lower
    // half of the screen gives negative angles, as with (-10, 10) at -135.
    const Case cases[] = {
        {Point2D(10, 0), 0.0},   {Point2D(0, -10), 90.0},  {Point2D(-10, 0), 180.0},
        {Point2D(0, 10), -90.0}, {Point2D(10, -10), 45.0}, {Point2D(-10, 10), -135.0},
    };
    const Measure inclination(Measure::Kind::Inclination, 1, 2);
    // The leg P2-P1 points right, so the angle at P2 is the inclination of P2-P3.
    const Measure angle(Measure::Kind::Angle, 1, 2, 3);
    for (const Case& c : cases) {
        EXPECT_NEAR(inclination.value(at({Point2D(0, 0), c.to}), {}), c.angle, 1e-12);
        EXPECT_NEAR(
            angle.value(
                at({Point2D(25, 5), Point2D(5, 5), Point2D(5 + c.to.getX(), 5 + c.to.getY())}), {}),
            c.angle, 1e-12);
    }
    // From the leg to P1 (up) to the leg to P3 (left): a quarter turn counter-clockwise.
    EXPECT_NEAR(angle.value(at({Point2D(0, -3), Point2D(0, 0), Point2D(-7, 0)}), {}), 90.0, 1e-12);
    // Swapping the legs flips the sign: the angle is signed from the P1 leg to the P3 leg, not the
    // unsigned opening between them.
    EXPECT_NEAR(angle.value(at({Point2D(-7, 0), Point2D(0, 0), Point2D(0, -3)}), {}), -90.0, 1e-12);
}

TEST(MeasureTest, AMissingPointGivesNoValue) {
    Measure::Positions positions = at({Point2D(0, 0), Point2D(3, 4), Point2D(1, 1)});
    positions[1].reset();
    const Measure measures[] = {
        Measure(Measure::Kind::Distance, 1, 2), Measure(Measure::Kind::Strain, 1, 2),
        Measure(Measure::Kind::Angle, 1, 2, 3), Measure(Measure::Kind::Inclination, 2, 3),
        // P4 is past the end of the positions.
        Measure(Measure::Kind::Distance, 1, 4)};
    Measure::Context context;
    // With a reference length present, the strain's NaN can come only from the missing P2.
    context.firstLength = 1.0;
    for (const Measure& measure : measures)
        for (double value : measure.columnValues(positions, context))
            EXPECT_TRUE(std::isnan(value)) << measure.name();
    // A lost point is missing too.
    std::vector<FollowedPoint> followed{
        {1, Point2D(0, 0), false}, {2, Point2D(3, 4), true}, {3, Point2D(6, 8), false}};
    // Refills positions from the followed points, replacing what was there: P2 is lost and becomes
    // missing, while P1 and P3 are 6 and 8 px apart along the axes, hence 10.
    Measure::positionsOf(followed, positions);
    EXPECT_TRUE(std::isnan(measures[0].pixelLength(positions)));
    EXPECT_DOUBLE_EQ(Measure(Measure::Kind::Distance, 1, 3).pixelLength(positions), 10.0);
}

TEST(MeasureTest, AnglesUnwrapAlongASeriesOverGaps) {
    // Each angle is shifted by whole turns to lie nearest the last valid one: -175 after 170
    // becomes 185, -160 after the gap is compared with 185 and becomes 200, and 179 after -170
    // becomes -181. The NaN stays in place and does not restart the series.
    std::vector<double> degrees{170, -175, nan, -160, 170, 10, -100, -170, 179};
    Measure::unwrapAngles(degrees);
    const std::vector<double> expected{170, 185, nan, 200, 170, 10, -100, -170, -181};
    ASSERT_EQ(degrees.size(), expected.size());
    for (std::size_t k = 0; k < degrees.size(); ++k) {
        if (std::isnan(expected[k]))
            EXPECT_TRUE(std::isnan(degrees[k]));
        else
            EXPECT_NEAR(degrees[k], expected[k], 1e-12) << k;
    }
    // Many turns: each step stays within 180 degrees.
    EXPECT_NEAR(Measure::continueAngle(725.0, -10.0), 710.0, 1e-12);
    EXPECT_DOUBLE_EQ(Measure::continueAngle(nan, -10.0), -10.0);
}

class MeasureArchiveTest : public testing::TestWithParam<archive_testing::Kind> {};

TEST_P(MeasureArchiveTest, RoundTrip) {
    // Between them the samples store a gauge length, a third point and neither, so each optional
    // item is seen both set and unset.
    const Measure measures[] = {Measure(Measure::Kind::Strain, 5, 64, 0, 12.5),
                                Measure(Measure::Kind::Angle, 3, 1, 2),
                                Measure(Measure::Kind::Inclination, 2, 9)};
    for (const Measure& saved : measures) {
        Measure loaded;
        archive_testing::roundTrip(GetParam(), "Measure", saved, loaded);
        EXPECT_EQ(loaded, saved) << saved.name();
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, MeasureArchiveTest, testing::ValuesIn(archive_testing::allKinds),
                         archive_testing::kindName);

// Writes the items of a measure as the serialize method does, with any values.
std::string storedMeasure(archive_testing::Kind kind, unsigned type, unsigned first,
                          unsigned second, unsigned third, unsigned char hasGauge, double gauge) {
    return archive_testing::write(kind, [&](boost::archive::polymorphic_oarchive& archive) {
        using boost::serialization::make_nvp;
        // Names and order must follow Measure::serialize. HasGaugeLength is a number here and not
        // a bool, so that a flag of 2 can be written.
        archive << make_nvp("Kind", type) << make_nvp("First", first) << make_nvp("Second", second)
                << make_nvp("Third", third) << make_nvp("HasGaugeLength", hasGauge)
                << make_nvp("GaugeLength", gauge);
    });
}

TEST(MeasureTest, StoredItemsMatchTheFormTheTestWrites) {
    // The refusal tests below write the items themselves: they must be what a measure writes.
    for (archive_testing::Kind kind : archive_testing::allKinds) {
        const std::string stored = storedMeasure(kind, 1, 5, 6, 0, 1, 2.5);
        Measure loaded;
        // Calls serialize directly, because storedMeasure writes bare items without an enclosing
        // object.
        archive_testing::read(kind, stored, [&](boost::archive::polymorphic_iarchive& archive) {
            loaded.serialize(archive, 0);
        });
        EXPECT_EQ(loaded, Measure(Measure::Kind::Strain, 5, 6, 0, 2.5)) << kind;
    }
}

TEST(MeasureTest, LoadingRefusesItemsOutOfRange) {
    struct Case {
        unsigned type, first, second, third;
        unsigned char hasGauge;
        double gauge;
        const char* text;
    };
    // Each row breaks one rule, and the text names the item at fault. Equal points are blamed on
    // the later one: first = second = 2 is reported as Second. A gauge length of 7 with its flag
    // at 0 is refused as well.
    const Case cases[] = {
        {4, 1, 2, 0, 0, 0.0, "Measure::serialize - Kind out of range"},
        {0, 0, 2, 0, 0, 0.0, "Measure::serialize - First out of range"},
        {0, 65, 2, 0, 0, 0.0, "Measure::serialize - First out of range"},
        {0, 1, 99, 0, 0, 0.0, "Measure::serialize - Second out of range"},
        {0, 2, 2, 0, 0, 0.0, "Measure::serialize - Second out of range"},
        {0, 1, 2, 3, 0, 0.0, "Measure::serialize - Third out of range"},
        {2, 1, 2, 0, 0, 0.0, "Measure::serialize - Third out of range"},
        {2, 1, 2, 1, 0, 0.0, "Measure::serialize - Third out of range"},
        {2, 1, 2, 65, 0, 0.0, "Measure::serialize - Third out of range"},
        {1, 1, 2, 0, 2, 1.0, "Measure::serialize - HasGaugeLength out of range"},
        {0, 1, 2, 0, 1, 1.0, "Measure::serialize - HasGaugeLength out of range"},
        {1, 1, 2, 0, 1, 0.0, "Measure::serialize - GaugeLength out of range"},
        {1, 1, 2, 0, 1, -3.0, "Measure::serialize - GaugeLength out of range"},
        {1, 1, 2, 0, 0, 7.0, "Measure::serialize - GaugeLength out of range"},
    };
    for (archive_testing::Kind kind : archive_testing::allKinds)
        for (const Case& c : cases) {
            const std::string stored =
                storedMeasure(kind, c.type, c.first, c.second, c.third, c.hasGauge, c.gauge);
            // Starts from a valid measure unlike any row, so that the check after the catch shows
            // a refused load leaves the target as it was, with no items half taken over.
            Measure loaded(Measure::Kind::Angle, 7, 8, 9);
            try {
                archive_testing::read(kind, stored,
                                      [&](boost::archive::polymorphic_iarchive& archive) {
                                          loaded.serialize(archive, 0);
                                      });
                ADD_FAILURE() << c.text;
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), c.text) << kind;
            }
            EXPECT_EQ(loaded, Measure(Measure::Kind::Angle, 7, 8, 9));
        }
}

} // namespace
