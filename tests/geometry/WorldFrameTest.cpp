/*
 * Checks WorldFrame, which converts between picture positions, whose y points down, and a user's
 * axes given by an origin, an axis angle, a y direction and a unit name. Positions take the origin
 * as an argument, which originFor supplies from the fixed origin or from a followed point; vectors
 * and angles ignore it. Conversions are compared with values worked by hand, and vectors and
 * angles also with each other. Setters and loading must refuse values out of range and leave the
 * frame as it was.
 */
#include "geometry/WorldFrame.h"

#include "ArchiveTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// Comparisons with NaN are false, so a range check has to be written with it in mind; the tests
// pass it wherever a number is expected.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One case: plane and world are the same position expressed in the two systems, so it can be
// checked in both directions.
struct Axes {
    const char* name;
    double angle;
    bool yUp;
    Vector2D origin;
    Vector2D plane;
    Vector2D world;
};

std::ostream& operator<<(std::ostream& out, const Axes& c) {
    return out << c.name;
}

class WorldFrameAxes : public testing::TestWithParam<Axes> {};

// Worked by hand: the plane's y points down, the axis angle turns counter-clockwise on the screen.
TEST_P(WorldFrameAxes, ConvertsPositionsAndBack) {
    const Axes& c = GetParam();
    WorldFrame frame;
    frame.setAxisAngle(c.angle);
    frame.setYUp(c.yUp);
    // The origin used is the one passed in, so the frame's own origin is never set here.
    const Vector2D world = frame.toWorld(c.plane, c.origin);
    EXPECT_NEAR(world[0], c.world[0], 1e-12);
    EXPECT_NEAR(world[1], c.world[1], 1e-12);
    // Starts from the hand-worked position and not from the result above, so errors in the two
    // directions cannot cancel out.
    const Vector2D back = frame.toPlane(c.world, c.origin);
    EXPECT_NEAR(back[0], c.plane[0], 1e-12);
    EXPECT_NEAR(back[1], c.plane[1], 1e-12);
}

// In yUpOrigin the offset is (13, 16) - (10, 20) = (3, -4), and flipping y gives (3, 4). In up90
// the offset (0, -5) points up the screen, along the turned x axis, and becomes (5, 0). The
// closing lambda names each test after its case, so the names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Frames, WorldFrameAxes,
    testing::Values(
        Axes{"identity", 0, false, Vector2D(0, 0), Vector2D(3, 4), Vector2D(3, 4)},
        Axes{"yUp", 0, true, Vector2D(0, 0), Vector2D(3, 4), Vector2D(3, -4)},
        Axes{"yUpOrigin", 0, true, Vector2D(10, 20), Vector2D(13, 16), Vector2D(3, 4)},
        // The x axis points up the screen: a point above the origin lies on it.
        Axes{"up90", 90, true, Vector2D(10, 20), Vector2D(10, 15), Vector2D(5, 0)},
        Axes{"up90Left", 90, true, Vector2D(10, 20), Vector2D(8, 20), Vector2D(0, 2)},
        Axes{"down90", 90, false, Vector2D(0, 0), Vector2D(-2, 0), Vector2D(0, -2)},
        Axes{"up30", 30, true, Vector2D(1, 1),
             Vector2D(1 + 2 * std::cos(M_PI / 6), 1 - 2 * std::sin(M_PI / 6)), Vector2D(2, 0)},
        Axes{"upMinus45", -45, true, Vector2D(0, 0), Vector2D(1, 1), Vector2D(std::sqrt(2.0), 0)},
        Axes{"down180", 180, false, Vector2D(0, 0), Vector2D(3, 4), Vector2D(-3, -4)}),
    [](const testing::TestParamInfo<Axes>& info) { return std::string(info.param.name); });

TEST(WorldFrameTest, DefaultIsTheIdentityAndANewFrameHasYUp) {
    const WorldFrame frame;
    EXPECT_TRUE(frame.isIdentity());
    EXPECT_FALSE(frame.isYUp());
    EXPECT_EQ(frame.getUnit(), "mm");
    const WorldFrame fresh = WorldFrame::forNewProject();
    EXPECT_TRUE(fresh.isYUp());
    // A y axis pointing up is enough to make a frame differ from the identity, even with no turn
    // and no offset.
    EXPECT_FALSE(fresh.isIdentity());
}

TEST(WorldFrameTest, VectorsTurnWithTheAxesAndNeverMove) {
    WorldFrame frame;
    // Set far from zero so that adding the origin to a vector by mistake would show.
    frame.setOrigin(Vector2D(100, 100));
    frame.setAxisAngle(90);
    frame.setYUp(true);
    // (0, -5) points up the screen. With the x axis turned to point the same way, it becomes (5,
    // 0).
    const Vector2D v = frame.vectorToWorld(Vector2D(0, -5));
    EXPECT_NEAR(v[0], 5, 1e-12);
    EXPECT_NEAR(v[1], 0, 1e-12);
    const Vector2D back = frame.vectorToPlane(v);
    EXPECT_NEAR(back[0], 0, 1e-12);
    EXPECT_NEAR(back[1], -5, 1e-12);
}

// y up flips the sign of an angle: a direction 30 degrees below the picture's x axis (atan2 of
// y down: +30) is -30 in a y-up frame, and the axis angle is taken off.
TEST(WorldFrameTest, AnglesFollowTheVectors) {
    // Each pair is the axis angle followed by the direction in the picture, both in degrees.
    const double cases[][3] = {{0, 30}, {20, 30}, {-170, 45}, {90, -90}, {179, 10}};
    for (const bool up : {false, true})
        for (const auto& c : cases) {
            WorldFrame frame;
            frame.setAxisAngle(c[0]);
            frame.setYUp(up);
            const double radians = c[1] * M_PI / 180;
            const Vector2D w = frame.vectorToWorld(Vector2D(std::cos(radians), std::sin(radians)));
            // atan2 gives a result between -180 and 180 degrees, so angleToWorld has to fold its
            // own into the same range. With the axis at 179, y up and a direction of 10, the sum
            // -10 - 179 = -189 becomes 171.
            const double expected = std::atan2(w[1], w[0]) * 180 / M_PI;
            EXPECT_NEAR(frame.angleToWorld(c[1]), expected, 1e-9) << c[0] << " " << c[1] << up;
        }
    WorldFrame up = WorldFrame::forNewProject();
    EXPECT_DOUBLE_EQ(up.angleToWorld(30), -30);
    up.setAxisAngle(20);
    // The flip gives -30, then the axis angle of 20 is taken off.
    EXPECT_DOUBLE_EQ(up.angleToWorld(30), -50);
}

TEST(WorldFrameTest, AxisFromTwoPoints) {
    WorldFrame frame;
    // The second point is to the right and, since the picture's y points down, above the first: an
    // angle of +45. The next pair points straight down, which is -90.
    frame.setAxis(Vector2D(10, 10), Vector2D(20, 0));
    EXPECT_NEAR(frame.getAxisAngle(), 45, 1e-12);
    frame.setAxis(Vector2D(10, 10), Vector2D(10, 30));
    EXPECT_NEAR(frame.getAxisAngle(), -90, 1e-12);
    try {
        // Two equal points define no direction, so there is no angle to take.
        frame.setAxis(Vector2D(1, 2), Vector2D(1, 2));
        ADD_FAILURE() << "the same point was taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "WorldFrame - The axis points are the same point");
    }
}

TEST(WorldFrameTest, OriginFollowsAPoint) {
    WorldFrame frame;
    frame.setYUp(true);
    // Points are numbered from 1, so number 2 is record[1]; 0 means that no point is followed.
    frame.followPoint(2);
    const std::vector<std::optional<Point2D>> record = {Point2D(5, 5), Point2D(40, 60)};
    const std::optional<Vector2D> origin = frame.originFor(record);
    ASSERT_TRUE(origin);
    EXPECT_EQ((*origin)[0], 40);
    EXPECT_EQ((*origin)[1], 60);
    // The offset is (5 - 40, 5 - 60) = (-35, -55), and y up turns its second component into 55.
    const Vector2D world = frame.toWorld(Vector2D(5, 5), *origin);
    EXPECT_EQ(world[0], -35);
    EXPECT_EQ(world[1], 55);
    // No origin results when the record is too short, when the point's slot is empty, or when a
    // coordinate is not a number.
    EXPECT_FALSE(frame.originFor({Point2D(5, 5)}));
    EXPECT_FALSE(frame.originFor({Point2D(5, 5), std::nullopt}));
    EXPECT_FALSE(frame.originFor({Point2D(5, 5), Point2D(nan, 1)}));
    // A fixed origin ends the following, after which even an empty record yields an origin.
    frame.setOrigin(Vector2D(1, 2));
    EXPECT_EQ(frame.getFollowedPoint(), 0u);
    EXPECT_EQ((*frame.originFor({}))[1], 2);
}

TEST(WorldFrameTest, SettersRefuseBadValues) {
    WorldFrame frame;
    // The call must throw std::invalid_argument with exactly this text. An exception of another
    // type is not caught here and fails the test.
    const auto refuses = [](auto&& call, const char* text) {
        try {
            call();
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), text);
        }
    };
    refuses([&] { frame.setUnit(""); }, "WorldFrame - Unit name out of range");
    // Seventeen letters, which is too long for a unit name. The line break in the next case is
    // refused although the name is short.
    refuses([&] { frame.setUnit("abcdefghijklmnopq"); }, "WorldFrame - Unit name out of range");
    refuses([&] { frame.setUnit("m\nm"); }, "WorldFrame - Unit name out of range");
    refuses([&] { frame.followPoint(0); }, "WorldFrame - Point number out of range");
    refuses([&] { frame.followPoint(65); }, "WorldFrame - Point number out of range");
    refuses([&] { frame.setOrigin(Vector2D(nan, 0)); }, "WorldFrame - Origin out of range");
    refuses([&] { frame.setOrigin(Vector2D(0, 2e9)); }, "WorldFrame - Origin out of range");
    refuses([&] { frame.setAxisAngle(nan); }, "WorldFrame - Axis angle out of range");
    refuses([&] { frame.setAxisAngle(361); }, "WorldFrame - Axis angle out of range");
    // All the refused calls above must have left the frame unchanged.
    EXPECT_TRUE(frame.isIdentity());
    // Names are not limited to ASCII letters.
    frame.setUnit("µm");
    EXPECT_EQ(frame.getUnit(), "µm");
}

class WorldFrameArchive : public testing::TestWithParam<archive_testing::Kind> {};

TEST_P(WorldFrameArchive, RoundTripKeepsEveryItem) {
    WorldFrame saved = WorldFrame::forNewProject();
    saved.setUnit("in");
    saved.setOrigin(Vector2D(12.25, -3.5));
    // Must come after setOrigin, which would reset the followed point to 0.
    saved.followPoint(3);
    saved.setAxisAngle(33.3);
    WorldFrame loaded;
    archive_testing::roundTrip(GetParam(), "Frame", saved, loaded);
    EXPECT_TRUE(loaded == saved);
    // Converting a position with both frames shows that the loaded one also computes with the
    // restored values, to the last bit.
    const Vector2D a = saved.toWorld(Vector2D(7, 9), Vector2D(1, 1));
    const Vector2D b = loaded.toWorld(Vector2D(7, 9), Vector2D(1, 1));
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
}

// Each item is stored out of its range in turn; the file is refused naming it.
TEST_P(WorldFrameArchive, LoadingRefusesItemsOutOfRange) {
    struct Bad {
        const char* item;
        std::function<void(boost::archive::polymorphic_oarchive&)> write;
    };
    using boost::serialization::make_nvp;
    // Builds a writer for one set of items. The returned lambda holds its own copies, so it can
    // run after this call has ended, and it is mutable because make_nvp needs items it may modify.
    // YUp is stored as an unsigned char, which can carry a 2 where a bool could not.
    const auto frame = [](std::string unit, unsigned point, double x, double y, double angle,
                          unsigned char up) {
        return [=](boost::archive::polymorphic_oarchive& archive) mutable {
            archive << make_nvp("Unit", unit) << make_nvp("FollowedPoint", point)
                    << make_nvp("OriginX", x) << make_nvp("OriginY", y)
                    << make_nvp("AxisAngle", angle) << make_nvp("YUp", up);
        };
    };
    // Each case has a single item out of range, so the name in the message must be the item listed
    // beside it.
    const Bad cases[] = {{"Unit", frame("", 0, 0, 0, 0, 0)},
                         {"Unit", frame(std::string(17, 'm'), 0, 0, 0, 0, 0)},
                         {"FollowedPoint", frame("mm", 65, 0, 0, 0, 0)},
                         {"OriginX", frame("mm", 0, 2e9, 0, 0, 0)},
                         {"OriginY", frame("mm", 0, 0, -1e10, 0, 0)},
                         {"AxisAngle", frame("mm", 0, 0, 0, 400, 0)},
                         {"YUp", frame("mm", 0, 0, 0, 0, 2)}};
    for (const Bad& bad : cases) {
        const std::string data = archive_testing::write(GetParam(), bad.write);
        WorldFrame loaded;
        try {
            archive_testing::read(GetParam(), data, [&](boost::archive::polymorphic_iarchive& a) {
                // Calls serialize directly because the writer put the items at the top level,
                // without an object around them.
                loaded.serialize(a, 0);
            });
            ADD_FAILURE() << bad.item << " was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(),
                      std::string("WorldFrame::serialize - ") + bad.item + " out of range");
        }
        // A refused load must leave the frame at its defaults, also when the bad item is the last
        // one stored.
        EXPECT_TRUE(loaded.isIdentity());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorldFrameArchive, testing::ValuesIn(archive_testing::allKinds),
                         archive_testing::kindName);

} // namespace
