/*
 * Checks Vector2D: access by index, the in-place and two-operand operators, length, rotation,
 * swapping and the archived form. Some tests pin details of the arithmetic as well as the result,
 * such as division through the reciprocal and rotation from the old components. ThreeComponents
 * imitates the archive layout with one item too many, to show that loading it is refused.
 */
#include "geometry/Vector2D.h"
#include "geometry/Point2D.h"

#include "ArchiveTesting.h"

#include <boost/archive/archive_exception.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using archive_testing::Kind;
using testing::ElementsAre;

namespace {

const double pi = std::acos(-1.0);

// Written like Vector2D but with three components: the archive then holds a "Vector" whose
// count is 3, in exactly the layout of a Vector2D otherwise.
class ThreeComponents {
public:
    // One function serves both saving and loading, because the archive's & operator writes or
    // reads depending on its type. The version argument is not used.
    template <class Archive> void serialize(Archive& archive, unsigned) {
        archive& boost::serialization::make_nvp("Vector", v);
    }
    double v[3] = {1.0, 2.0, 3.0};
};

} // namespace

TEST(Vector2DTest, ComponentsByIndex) {
    Vector2D v(3.0, -4.5);
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[1], -4.5);
    // The non-const index operator returns a reference, so the assignment must change the vector
    // itself.
    v[1] = 7.0;
    EXPECT_EQ(v[1], 7.0);
    EXPECT_EQ(Vector2D()[0], 0.0);
    EXPECT_EQ(Vector2D()[1], 0.0);
    const Vector2D fromPoint(Point2D(1.25, -2.5));
    EXPECT_EQ(fromPoint[0], 1.25);
    EXPECT_EQ(fromPoint[1], -2.5);
}

TEST(Vector2DTest, InPlaceOperatorsChangeBothComponentsAndReturnTheVector) {
    Vector2D v(1.0, 2.0);
    // Each step works on the result of the one before. All values here are exact in binary, so no
    // tolerance is needed, and comparing addresses shows that the operators return the vector and
    // not a copy.
    EXPECT_EQ(&(v += Vector2D(0.5, -4.0)), &v);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -2.0);
    EXPECT_EQ(&(v -= Vector2D(1.0, 1.0)), &v);
    EXPECT_EQ(v[0], 0.5);
    EXPECT_EQ(v[1], -3.0);
    EXPECT_EQ(&(v *= 4.0), &v);
    EXPECT_EQ(v[0], 2.0);
    EXPECT_EQ(v[1], -12.0);
    EXPECT_EQ(&(v /= 8.0), &v);
    EXPECT_EQ(v[0], 0.25);
    EXPECT_EQ(v[1], -1.5);
}

TEST(Vector2DTest, DivisionMultipliesByTheReciprocal) {
    // 5 / 3 and 5 * (1 / 3) differ in the last bit.
    ASSERT_NE(5.0 / 3.0, 5.0 * (1.0 / 3.0));
    Vector2D v(5.0, -5.0);
    v /= 3.0;
    // Compared exactly: dividing each component directly would give 5 / 3, which the check above
    // shows to be a different double.
    EXPECT_EQ(v[0], 5.0 * (1.0 / 3.0));
    EXPECT_EQ(v[1], -5.0 * (1.0 / 3.0));
}

TEST(Vector2DTest, DivisionByZeroGivesInfiniteOrNotANumberComponents) {
    Vector2D v(2.0, 0.0);
    // The reciprocal of zero is infinity: 2 times infinity stays infinite, while 0 times infinity
    // is not a number. Nothing is thrown.
    v /= 0.0;
    EXPECT_TRUE(std::isinf(v[0]));
    EXPECT_GT(v[0], 0.0);
    EXPECT_TRUE(std::isnan(v[1]));
}

TEST(Vector2DTest, TwoOperandFormsLeaveTheOperandsAlone) {
    const Vector2D a(1.0, 2.0);
    const Vector2D b(10.0, 20.0);
    const Vector2D sum = a + b;
    EXPECT_EQ(sum[0], 11.0);
    EXPECT_EQ(sum[1], 22.0);
    const Vector2D difference = b - a;
    EXPECT_EQ(difference[0], 9.0);
    EXPECT_EQ(difference[1], 18.0);
    const Vector2D product = a * -3.0;
    EXPECT_EQ(product[0], -3.0);
    EXPECT_EQ(product[1], -6.0);
    // One component of each operand is read again to show that the operators worked on a copy.
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(b[1], 20.0);
}

TEST(Vector2DTest, Length) {
    EXPECT_EQ(Vector2D(3.0, 4.0).length(), 5.0);
    EXPECT_EQ(Vector2D(-3.0, -4.0).length(), 5.0);
    EXPECT_EQ(Vector2D().length(), 0.0);
}

TEST(Vector2DTest, RotateAQuarterTurnMovesXOntoY) {
    Vector2D v(1.0, 0.0);
    EXPECT_EQ(&v.rotate(pi / 2), &v);
    // The cosine of the rounded pi / 2 is about 6e-17 rather than 0, hence the small tolerance.
    EXPECT_NEAR(v[0], 0.0, 1e-15);
    EXPECT_NEAR(v[1], 1.0, 1e-15);
}

TEST(Vector2DTest, RotateUsesBothComponentsFromBeforeTheCall) {
    // With x updated first, the new y would be computed from the new x.
    Vector2D v(1.0, 2.0);
    // The right result is (-2, 1). Had x been overwritten with -2 first, y would come out as -2
    // instead of 1.
    v.rotate(pi / 2);
    EXPECT_NEAR(v[0], -2.0, 1e-15);
    EXPECT_NEAR(v[1], 1.0, 1e-15);
}

class Vector2DRotateTest : public testing::TestWithParam<double> {};

TEST_P(Vector2DRotateTest, KeepsTheLengthAndTurnsByTheAngle) {
    const double angle = GetParam();
    Vector2D v(3.0, 4.0);
    v.rotate(angle);
    EXPECT_NEAR(v.length(), 5.0, 1e-12);
    // The angle between the old and the new vector, through the cross and dot products.
    const double turned = std::atan2(3.0 * v[1] - 4.0 * v[0], 3.0 * v[0] + 4.0 * v[1]);
    // atan2 answers within one turn, so angles beyond that differ from it by whole turns. For 2.5
    // pi it gives pi / 2; the difference of -2 pi is folded to 0 by the remainder.
    EXPECT_NEAR(std::remainder(turned - angle, 2 * pi), 0.0, 1e-12);
}

// Covers no turn, both directions, a half turn and angles of more than a full turn either way.
INSTANTIATE_TEST_SUITE_P(Angles, Vector2DRotateTest,
                         testing::Values(0.0, 0.3, -1.2, pi, 2.5 * pi, -7.0));

TEST(Vector2DTest, SwapExchangesTheComponents) {
    Vector2D a(1.0, 2.0);
    Vector2D b(-3.0, 4.0);
    a.swap(b);
    EXPECT_EQ(a[0], -3.0);
    EXPECT_EQ(a[1], 4.0);
    EXPECT_EQ(b[0], 1.0);
    EXPECT_EQ(b[1], 2.0);
}

TEST(Vector2DTest, PersistentFormIsTheArrayOfTwoXFirst) {
    const auto elements =
        archive_testing::xmlElements(archive_testing::save(Kind::Xml, "V", Vector2D(1.5, -2.25)));
    // The array is stored as its element count followed by the items, x before y.
    EXPECT_THAT(archive_testing::paths(elements),
                ElementsAre("V", "V/Vector", "V/Vector/count", "V/Vector/item", "V/Vector/item"));
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(elements[0].attributes.at("version"), "0");
    EXPECT_EQ(elements[2].text, "2");
    EXPECT_EQ(std::stod(elements[3].text), 1.5);
    EXPECT_EQ(std::stod(elements[4].text), -2.25);
}

class Vector2DArchiveTest : public testing::TestWithParam<Kind> {};

TEST_P(Vector2DArchiveTest, RoundTripKeepsBothComponentsExactly) {
    // Neither 0.1 nor -1/3 is exact in binary, so a text archive must write enough digits to bring
    // back the same double.
    const Vector2D saved(0.1, -1.0 / 3.0);
    Vector2D loaded(7.0, 7.0);
    archive_testing::roundTrip(GetParam(), "V", saved, loaded);
    EXPECT_EQ(loaded[0], saved[0]);
    EXPECT_EQ(loaded[1], saved[1]);
}

TEST_P(Vector2DArchiveTest, LoadingMoreThanTwoComponentsFails) {
    // The data is well formed except for its count of 3, where a Vector2D has room for 2.
    const std::string data = archive_testing::save(GetParam(), "V", ThreeComponents());
    Vector2D loaded;
    try {
        archive_testing::load(GetParam(), data, "V", loaded);
        // Reached only if load returned normally, which is the failure this test looks for.
        FAIL() << "a Vector of three items was loaded";
    } catch (const boost::archive::archive_exception& e) {
        // The code is checked as well as the type, so an archive error with another cause does not
        // pass for the refusal of the count.
        EXPECT_EQ(e.code, boost::archive::archive_exception::array_size_too_short);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Vector2DArchiveTest, testing::ValuesIn(archive_testing::allKinds));
