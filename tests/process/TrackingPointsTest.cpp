/*
 * Follows several points at once through synthetic frames whose true shift is known, and compares
 * each reported position with its start plus that shift. The frame tests share one order of calls:
 * a first frame is processed, points are picked in it with setPoint and addPoint, and later frames
 * are processed and read back through getPoints, getPoint and getQuality. Where a point is moved,
 * removed or added midway, the same frame is processed again so that the results already reflect
 * the change. The remaining tests need no frames: they check the limit on the number of points and
 * how the clusters lie in the tracker's list. The final test runs one scene twice, with whole and
 * with partial preparation, and expects identical paths.
 */
#include "process/tracking/Tracking.h"

#include "MessageCapture.h"
#include "MovingTexture.h"
#include "process/filters/Dilate.h"
#include "process/filters/Preparation.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The ASSERT inside ends this helper alone, so a caller that must stop on failure wraps the call
// in ASSERT_NO_FATAL_FAILURE. The reference cast throws std::bad_cast if the next stage is no
// Preparation.
void removeFilters(Tracking& tracking) {
    Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
    for (int slot = 0; slot < Preparation::slots; ++slot)
        ASSERT_TRUE(preparation.selectFilter(slot, "No Filter"));
}

// The scene's offset at frame k: steady, or turning every six frames.
cv::Point2d offsetAt(bool turning, int k) {
    if (!turning)
        return cv::Point2d(0.7, -0.35) * k;
    // One velocity for each run of six frames, taken in turn and starting over after 24 frames.
    const cv::Point2d velocities[] = {{0.8, 0.3}, {-0.6, 0.9}, {-0.45, -0.7}, {0.9, -0.25}};
    cv::Point2d offset;
    // Sums the steps before frame k, so frame 0 has no offset. For k = 8 it is six steps of (0.8,
    // 0.3) and two of (-0.6, 0.9), which gives (3.6, 3.6).
    for (int i = 0; i < k; ++i)
        offset += velocities[(i / 6) % 4];
    return offset;
}

// Brings a point into OpenCV's type, so that cv::norm and exact comparison work on it.
cv::Point2d at(const Point2D& p) {
    return cv::Point2d(p.getX(), p.getY());
}

// Frames of 640 x 480 of a seeded texture with a flat grey patch that moves with it, from
// (400, 300) to (520, 420) in the first frame.
class SeveralPoints : public testing::Test {
protected:
    // source() is static because it runs here, before any member of the fixture exists.
    SeveralPoints() : moving(source(), cv::Size(640, 480), margin) {}

    static cv::Mat source() {
        cv::Mat picture = MovingTexture::texture(640 + 2 * margin, 480 + 2 * margin, 29);
        // The rectangle is in coordinates of the source, hence the added margin: the frame's (400,
        // 300) is the source's (460, 360). One grey value leaves no gradient to follow.
        picture(cv::Rect(400 + margin, 300 + margin, 120, 120)).setTo(cv::Scalar::all(128));
        return picture;
    }

    // Processes the frame and returns every followed point.
    std::vector<FollowedPoint> step(Tracking& tracking, const Image& frame) {
        // The frame is const and the caller may hand the same one to a second stage, so process
        // gets a copy of its own.
        Image copy(frame);
        tracking.process(copy);
        std::vector<FollowedPoint> points;
        tracking.getPoints(points);
        return points;
    }

    // Texture beyond each edge of the frame for the shifts to uncover. The largest shift used with
    // this fixture is 16.8 pixels, at frame 24 of the steady path.
    static constexpr int margin = 60;
    MovingTexture moving;
};

// The cases fill these fields by position, and two of them are neighbouring bools: exchanging them
// would still compile and test another case.
struct PointsCase {
    const char* name;
    int points; // followed from the first frame: P1 and the others of starts
    bool turning;
    bool filters;
};

// GoogleTest prints the parameter of a failed case with this; without it the message shows raw
// bytes.
std::ostream& operator<<(std::ostream& out, const PointsCase& c) {
    return out << c.name;
}

// The entry at index i belongs to the point numbered i + 1. All lie well away from the flat patch,
// and their fractions make the tests start between pixels.
const cv::Point2d starts[] = {{160.3, 120.6}, {480.5, 140.25}, {250.75, 360.4}};

class SeveralPointsFollowed : public SeveralPoints,
                              public testing::WithParamInterface<PointsCase> {};

// Every point stays with the truth, and P1 goes exactly the way it goes when it is followed
// alone: the other points' clusters change nothing of its own.
TEST_P(SeveralPointsFollowed, EveryPointStaysWithTheTruthAndP1AsAlone) {
    const PointsCase& c = GetParam();
    Tracking alone;
    Tracking several;
    // Both stages must have the same filters, or P1 could differ for a reason other than its
    // company.
    if (!c.filters) {
        ASSERT_NO_FATAL_FAILURE(removeFilters(alone));
        ASSERT_NO_FATAL_FAILURE(removeFilters(several));
    }
    const Image first = moving.frame({0, 0});
    // The picks are made in this frame, so it has to be processed before them: the next step
    // follows the points from it.
    step(alone, first);
    step(several, first);
    alone.setPoint(Point2D(starts[0].x, starts[0].y));
    several.setPoint(Point2D(starts[0].x, starts[0].y));
    // setPoint has taken number 1, so the points added here answer with 2 and 3.
    for (int i = 1; i < c.points; ++i)
        EXPECT_EQ(several.addPoint(Point2D(starts[i].x, starts[i].y)), unsigned(i + 1));
    for (int k = 1; k <= 24; ++k) {
        const Image frame = moving.frame(offsetAt(c.turning, k));
        const std::vector<FollowedPoint> single = step(alone, frame);
        const std::vector<FollowedPoint> points = step(several, frame);
        ASSERT_EQ(single.size(), 1u);
        ASSERT_EQ(points.size(), static_cast<std::size_t>(c.points)) << "frame " << k;
        for (int i = 0; i < c.points; ++i) {
            EXPECT_EQ(points[i].number, unsigned(i + 1));
            EXPECT_FALSE(points[i].lost) << points[i].name() << " frame " << k;
            const cv::Point2d truth = starts[i] + offsetAt(c.turning, k);
            EXPECT_LT(cv::norm(at(points[i].position) - truth), 0.15)
                << points[i].name() << " frame " << k;
            Tracking::Quality quality;
            ASSERT_TRUE(several.getQuality(points[i].number, quality));
            // The count is that of the point's own cluster, 120 random points and the point
            // itself, and does not grow with the other points followed.
            EXPECT_EQ(quality.searched, 121u);
            EXPECT_GT(quality.match, 0.9);
        }
        // Positions may differ by a rounding of 1e-4, whereas the match score further down must be
        // equal to the last bit.
        EXPECT_NEAR(points[0].position.getX(), single[0].position.getX(), 1e-4) << k;
        EXPECT_NEAR(points[0].position.getY(), single[0].position.getY(), 1e-4) << k;
        // Without a number, getPoint and getQuality answer for the lowest one followed, here P1.
        Point2D p;
        ASSERT_TRUE(several.getPoint(p));
        EXPECT_EQ(at(p), at(points[0].position));
        EXPECT_EQ(several.getQuality().match, alone.getQuality().match);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SeveralPointsFollowed,
                         testing::Values(PointsCase{"TwoSteady", 2, false, false},
                                         PointsCase{"TwoTurningFiltered", 2, true, true},
                                         PointsCase{"ThreeSteadyFiltered", 3, false, true},
                                         PointsCase{"ThreeTurning", 3, true, false}),
                         [](const testing::TestParamInfo<PointsCase>& info) {
                             // GoogleTest builds the test's name from this, so the names must be
                             // unique and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// A point moved onto the flat patch is lost, once, by name, where it was last seen; the others
// go on with the truth. Moved back onto the texture, it is followed again.
TEST_F(SeveralPoints, APointLostOnAFlatPatchLeavesTheOthersAndIsFoundWhenMoved) {
    MessageCapture log;
    Tracking tracking;
    step(tracking, moving.frame({0, 0}));
    tracking.setPoint(Point2D(starts[0].x, starts[0].y));
    tracking.addPoint(Point2D(starts[1].x, starts[1].y));
    tracking.addPoint(Point2D(starts[2].x, starts[2].y));
    // The middle of the patch in the first frame, 60 pixels from each of its edges.
    const cv::Point2d flat(460, 360);
    for (int k = 1; k <= 16; ++k) {
        const cv::Point2d offset = offsetAt(false, k);
        std::vector<FollowedPoint> points = step(tracking, moving.frame(offset));
        if (k == 4) {
            // As a click does: the point moves and the frame is processed again.
            tracking.movePoint(2, Point2D(flat.x + offset.x, flat.y + offset.y));
            // Without this second pass the list would still hold the result from before the move,
            // and P2 would not yet be lost at frame 4.
            points = step(tracking, moving.frame(offset));
        }
        if (k == 10) {
            // Moved to where the scene has carried its start by now, so the truth computed below
            // holds for it again.
            tracking.movePoint(2, Point2D(starts[1].x + offset.x, starts[1].y + offset.y));
            points = step(tracking, moving.frame(offset));
        }
        ASSERT_EQ(points.size(), 3u);
        // Frame 4 already counts as lost and frame 10 as found, because both were processed again
        // after the move.
        const bool p2Lost = k >= 4 && k < 10;
        EXPECT_EQ(points[1].lost, p2Lost) << "frame " << k;
        Tracking::Quality quality;
        // The return value says whether the number is followed at all; a lost point still is, and
        // its loss is in quality.lost.
        ASSERT_TRUE(tracking.getQuality(2, quality));
        EXPECT_EQ(quality.lost, p2Lost);
        // Searched in the frame where it was lost, not after.
        if (p2Lost && k > 4) {
            // A lost point keeps the place it had in frame 4, x = 460 + 2.8 = 462.8, while the
            // scene moves on.
            EXPECT_EQ(quality.searched, 0u);
            EXPECT_NEAR(points[1].position.getX(), flat.x + offsetAt(false, 4).x, 1e-9);
        }
        for (int i = 0; i < 3; ++i)
            if (!points[i].lost) {
                const cv::Point2d truth = starts[i] + offset;
                EXPECT_LT(cv::norm(at(points[i].position) - truth), 0.15)
                    << points[i].name() << " frame " << k;
            }
        // P2's loss does not show here, since this call speaks of the lowest number and P1 is
        // still found.
        EXPECT_FALSE(tracking.isLost());
    }
    // Six frames pass with P2 lost, yet a single message is written, at the change.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"The point P2 was lost"});
}

// A point taken off the frame is lost; with P1 lost, getPoint and isLost speak of P1 while P2
// goes on.
TEST_F(SeveralPoints, TheLowestNumberedPointAnswersGetPointAndIsLost) {
    MessageCapture log;
    Tracking tracking;
    ASSERT_NO_FATAL_FAILURE(removeFilters(tracking));
    step(tracking, moving.frame({0, 0}));
    tracking.setPoint(Point2D(starts[0].x, starts[0].y));
    tracking.addPoint(Point2D(starts[1].x, starts[1].y));
    step(tracking, moving.frame(offsetAt(false, 1)));
    // Far outside the frame, so the point has no pixels around it to be found by.
    tracking.movePoint(1, Point2D(-200, -200));
    std::vector<FollowedPoint> points = step(tracking, moving.frame(offsetAt(false, 1)));
    for (int k = 2; k <= 4; ++k)
        points = step(tracking, moving.frame(offsetAt(false, k)));
    // A lost point stays in the list and keeps its index; removePoint is what takes it out.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(points[0].lost);
    EXPECT_TRUE(tracking.isLost());
    // The -1 shows that a refused getPoint leaves its argument untouched.
    Point2D none(-1, -1);
    EXPECT_FALSE(tracking.getPoint(none));
    EXPECT_EQ(none.getX(), -1);
    EXPECT_TRUE(tracking.getQuality().lost);
    EXPECT_FALSE(points[1].lost);
    EXPECT_LT(cv::norm(at(points[1].position) - (starts[1] + offsetAt(false, 4))), 0.15);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"The point P1 was lost"});
}

// Removing a point leaves the others as they go; the next point added takes a new number, and
// only setPoint starts the numbers again.
TEST_F(SeveralPoints, RemovingAndAddingMidwayKeepsTheOthersAndNeverReusesANumber) {
    Tracking tracking;
    step(tracking, moving.frame({0, 0}));
    tracking.setPoint(Point2D(starts[0].x, starts[0].y));
    EXPECT_EQ(tracking.addPoint(Point2D(starts[1].x, starts[1].y)), 2u);
    std::vector<FollowedPoint> points;
    for (int k = 1; k <= 20; ++k) {
        const cv::Point2d offset = offsetAt(true, k);
        points = step(tracking, moving.frame(offset));
        if (k == 6) {
            tracking.removePoint(1);
            // Number 7 was never given out: removing or moving it must neither throw nor touch the
            // other points.
            tracking.removePoint(7);
            tracking.movePoint(7, Point2D(1, 1));
            points = step(tracking, moving.frame(offset));
        }
        if (k == 12) {
            // One point is followed at this moment, yet the answer is 3: the next number counts
            // the points given out since setPoint, not those left. The position carries the
            // current offset so that the truth stays start plus offset.
            EXPECT_EQ(tracking.addPoint(Point2D(starts[2].x + offset.x, starts[2].y + offset.y)),
                      3u);
            points = step(tracking, moving.frame(offset));
        }
        std::vector<unsigned> numbers;
        for (const FollowedPoint& p : points) {
            numbers.push_back(p.number);
            EXPECT_FALSE(p.lost);
            // The start is looked up by number and not by index, because after the removal P2
            // stands first in the list.
            EXPECT_LT(cv::norm(at(p.position) - (starts[p.number - 1] + offset)), 0.15)
                << p.name() << " frame " << k;
        }
        const std::vector<unsigned> expected = k < 6    ? std::vector<unsigned>{1, 2}
                                               : k < 12 ? std::vector<unsigned>{2}
                                                        : std::vector<unsigned>{2, 3};
        EXPECT_EQ(numbers, expected) << "frame " << k;
        // The lowest number followed is P2 now.
        Point2D p;
        ASSERT_TRUE(tracking.getPoint(p));
        EXPECT_EQ(at(p), at(points[0].position));
    }
    // A new setPoint drops P2 and P3 and begins at 1 again, so the next point is 2 and not 4.
    tracking.setPoint(Point2D(starts[0].x, starts[0].y));
    EXPECT_EQ(tracking.addPoint(Point2D(starts[1].x, starts[1].y)), 2u);
    tracking.reset();
    // points still holds the entries of the last frame, so an empty result also shows that
    // getPoints replaces the contents.
    tracking.getPoints(points);
    EXPECT_TRUE(points.empty());
    EXPECT_FALSE(tracking.isLost());
    Tracking::Quality quality;
    EXPECT_FALSE(tracking.getQuality(1, quality));
}

TEST(TrackingPoints, AtMostMaxPointsAreFollowed) {
    Tracking tracking;
    // No frame has been processed: points can be picked, numbered and given their clusters before
    // the first one.
    tracking.setPoint(Point2D(10, 10));
    for (unsigned n = 2; n <= PointSource::maxPoints; ++n)
        EXPECT_EQ(tracking.addPoint(Point2D(10 + n, 10)), n);
    // Caught by hand and not with EXPECT_THROW, because the message is checked as well.
    try {
        tracking.addPoint(Point2D(5, 5));
        FAIL() << "a point beyond maxPoints was added";
    } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(), "PointSource - Too many points");
    }
    std::vector<FollowedPoint> points;
    tracking.getPoints(points);
    ASSERT_EQ(points.size(), PointSource::maxPoints);
    // One cluster of 121 points for each.
    EXPECT_EQ(tracking.getTracker().getPoints().size(), 121u * PointSource::maxPoints);
    // Removing a point frees its place but not its number: the next one is maxPoints + 1, and the
    // list is full again.
    tracking.removePoint(5);
    EXPECT_EQ(tracking.addPoint(Point2D(5, 5)), PointSource::maxPoints + 1);
    EXPECT_EQ(tracking.getTracker().getPoints().size(), 121u * PointSource::maxPoints);
    EXPECT_THROW(tracking.addPoint(Point2D(5, 5)), std::length_error);
}

// A point's cluster is drawn from its own generator, the same at every pick of it, and stays
// a contiguous range of the tracker's points, the point itself last, when another is removed.
TEST(TrackingPoints, EveryPointDrawsItsOwnClusterAtEveryPick) {
    Tracking alone;
    alone.setPoint(Point2D(100, 100));
    // The cluster that (100, 100) gets in a stage of its own, used below as the reference for the
    // same position under other numbers.
    const std::vector<cv::Point2f> cluster = alone.getTracker().getPoints();
    Tracking tracking;
    tracking.setPoint(Point2D(50, 50));
    tracking.addPoint(Point2D(100, 100));
    tracking.addPoint(Point2D(150, 150));
    // A copy, since the removal below changes the tracker's list and the old one is needed to
    // compare with.
    const std::vector<cv::Point2f> all = tracking.getTracker().getPoints();
    ASSERT_EQ(all.size(), 3 * cluster.size());
    // P2's range follows P1's 121 points. It equals the reference, so its draw does not depend on
    // what P1 drew before it.
    EXPECT_EQ(std::vector<cv::Point2f>(all.begin() + 121, all.begin() + 242), cluster);
    tracking.removePoint(1);
    EXPECT_EQ(std::vector<cv::Point2f>(all.begin() + 121, all.end()),
              tracking.getTracker().getPoints());
    // With P1 gone, P2 fills the first 121 places and P3 starts at index 121. The move draws its
    // cluster anew from the start of the sequence.
    tracking.movePoint(3, Point2D(100, 100));
    const std::vector<cv::Point2f> moved = tracking.getTracker().getPoints();
    EXPECT_EQ(std::vector<cv::Point2f>(moved.begin() + 121, moved.end()), cluster);
}

// A host that prepares and hands over only the part the chain reads gets the points of the
// whole frames, with points far apart on a large frame.
TEST(TrackingPoints, ThePartialPreparationGivesThePointsOfTheWholeFrames) {
    // The last offset is (39, 18), which stays inside this margin.
    const int margin = 64;
    const cv::Size size(1920, 1080);
    const MovingTexture moving(
        MovingTexture::texture(size.width + 2 * margin, size.height + 2 * margin, 41), size,
        margin);
    const cv::Point2d picks[] = {{500.5, 300.25}, {800.75, 340.5}, {620.3, 520.6}};
    // One list of frames for each run: index 0 with whole frames, index 1 with the part alone.
    std::vector<std::vector<FollowedPoint>> paths[2];
    for (int part = 0; part < 2; ++part) {
        Tracking tracking;
        Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
        // Dilation and erosion look at neighbouring pixels, so the part to be read has to reach
        // beyond what the points themselves need.
        ASSERT_TRUE(preparation.selectFilter(1, "Dilate"));
        ASSERT_TRUE(preparation.selectFilter(2, "Erode"));
        dynamic_cast<Dilate&>(preparation.getFilter(1)).iterations = 2;
        tracking.setWholeFramePrepared(part == 0);
        Image work;
        bool lessThanWhole = false;
        const auto step = [&](const Image& frame) {
            if (part == 0) {
                Image copy(frame);
                tracking.process(copy);
            } else {
                // Asked before process, for the frame about to come, because the answer decides
                // which pixels are copied.
                const cv::Rect read = tracking.partRead(frame);
                // At least one frame must need less than the whole, or the two runs would be the
                // same and the comparison would show nothing.
                lessThanWhole |= read.area() < frame.getROI().area();
                if (!work.hasData()) {
                    Image(frame).swap(work);
                    // White stands wherever no part has been copied yet, so a read outside the
                    // announced part would change the result.
                    work.get().setTo(cv::Scalar::all(255));
                }
                // The rest of the buffer keeps white or pixels of earlier frames.
                work.copyFrom(frame, read);
                tracking.process(work);
            }
            std::vector<FollowedPoint> points;
            tracking.getPoints(points);
            paths[part].push_back(points);
        };
        step(moving.frame({0, 0}));
        tracking.setPoint(Point2D(picks[0].x, picks[0].y));
        tracking.addPoint(Point2D(picks[1].x, picks[1].y));
        for (int k = 1; k <= 30; ++k) {
            const cv::Point2d offset(1.3 * k, 0.6 * k);
            step(moving.frame(offset));
            if (k == 15) {
                tracking.addPoint(Point2D(picks[2].x + offset.x, picks[2].y + offset.y));
                // Frame 15 adds a second entry, so each path has 32 entries, and from index 16 on
                // the index in a failure message is one ahead of the frame number.
                step(moving.frame(offset));
            }
        }
        if (part == 1) {
            EXPECT_TRUE(lessThanWhole);
        }
    }
    ASSERT_EQ(paths[0].size(), paths[1].size());
    for (std::size_t k = 0; k < paths[0].size(); ++k) {
        ASSERT_EQ(paths[0][k].size(), paths[1][k].size()) << "frame " << k;
        for (std::size_t i = 0; i < paths[0][k].size(); ++i) {
            EXPECT_EQ(paths[0][k][i].lost, paths[1][k][i].lost);
            // Equality without tolerance: partial preparation may not change even the last bit.
            EXPECT_EQ(at(paths[0][k][i].position), at(paths[1][k][i].position))
                << paths[0][k][i].name() << " frame " << k;
        }
    }
    ASSERT_EQ(paths[0].back().size(), 3u);
    // Both runs could agree and be wrong, so the third point is also held against the truth: 30
    // steps of (1.3, 0.6) are (39, 18).
    EXPECT_LT(cv::norm(at(paths[0].back()[2].position) - (picks[2] + cv::Point2d(39, 18))), 0.3);
}

} // namespace
