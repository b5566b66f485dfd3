/*
 * Checks how a Tracking stage follows a single picked point. The first tests cover its parts
 * without moving pictures: the choice of the dominant displacement and the random cluster seeded
 * around the pick, which is rebuilt here by drawing from the same generator in the same order. The
 * next ones process frames cut from a shifted or turned picture, pick the point after the first
 * frame and compare getPoint with the known truth, with a plain library call or with a second
 * stage. Others store the settings, load them back, also from older forms, and expect values out
 * of range to be refused. The last tests repeat a run, in sequence and in two threads, and expect
 * equal points.
 */
#include "process/tracking/Tracking.h"

#include "ArchiveTesting.h"
#include "MessageCapture.h"
#include "MovingTexture.h"
#include "TestHost.h"
#include "process/filters/Preparation.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using archive_testing::Kind;

// The dominant displacement along one component.
struct BinCase {
    const char* name;
    std::vector<double> values;
    // Width of a bin in the units of the values; 0 is taken as 1.
    unsigned range;
    double expected;
};

// Lets GoogleTest show the case by its name in a failure message.
std::ostream& operator<<(std::ostream& out, const BinCase& binCase) {
    return out << binCase.name;
}

class DominantComponent : public testing::TestWithParam<BinCase> {};

TEST_P(DominantComponent, IsTheMedianOfTheMostPopulousBin) {
    // The same values run once as x and once as y, so a mix-up of the components would show.
    for (int component : {0, 1}) {
        // The other component counts backwards, so that sorting is seen to keep pairs intact.
        std::vector<Vector2D> displacements;
        for (std::size_t i = 0; i < GetParam().values.size(); ++i) {
            Vector2D v;
            v[component] = GetParam().values[i];
            // The other component carries the index of the pair, so each pair can be recognised
            // after sorting. The third value, 0.7, gets -2 - 0.7 = -2.7.
            v[1 - component] = -static_cast<double>(i) - GetParam().values[i];
            displacements.push_back(v);
        }
        // The call sorts the displacements in place, which the checks below rely on.
        EXPECT_DOUBLE_EQ(Tracking::dominantComponent(displacements, component, GetParam().range),
                         GetParam().expected)
            << "component " << component;
        ASSERT_EQ(displacements.size(), GetParam().values.size());
        // Written as i + 1 < size because size() - 1 would wrap around on an empty list.
        for (std::size_t i = 0; i + 1 < displacements.size(); ++i)
            EXPECT_LE(displacements[i][component], displacements[i + 1][component]);
        for (const Vector2D& v : displacements) {
            // Finding the index by value works because no case holds the same value twice.
            const auto at =
                std::find(GetParam().values.begin(), GetParam().values.end(), v[component]);
            ASSERT_NE(at, GetParam().values.end());
            EXPECT_EQ(v[1 - component],
                      -static_cast<double>(at - GetParam().values.begin()) - v[component]);
        }
    }
}

// Two cases in numbers: {1, 2, 13, 14} with width 10 gives two bins of two values, and the lower
// one wins with its median 1.5. In {0, 10, 10.5} the value 10 still belongs to the first bin, so
// the median is 5 and not 10.25.
INSTANTIATE_TEST_SUITE_P(
    Bins, DominantComponent,
    testing::Values(BinCase{"OutlierOutsideTheFirstBin", {0.5, 0.6, 0.7, 14.0}, 10, 0.6},
                    BinCase{"UnsortedInput", {14.0, 0.7, 0.5, 0.6}, 10, 0.6},
                    BinCase{"TieGoesToTheLowestBin", {1, 2, 13, 14}, 10, 1.5},
                    BinCase{"RangeZeroActsAsOne", {0, 0.9, 1.5, 1.6, 1.7}, 0, 1.6},
                    BinCase{"RangeOne", {0, 0.9, 1.5, 1.6, 1.7}, 1, 1.6},
                    BinCase{"EmptyBinsArePassedOver", {0, 0.5, 25, 25.5, 26, 40}, 10, 25.5},
                    BinCase{"UpperEdgeBelongsToTheBin", {0, 10, 10.5}, 10, 5},
                    BinCase{"NegativeValues", {-3.2, -3.0, -2.9, 5}, 1, -3.0},
                    BinCase{"EvenCountTakesTheMeanOfTheMiddleTwo", {1, 2, 3, 4}, 10, 2.5},
                    BinCase{"OneValue", {2.5}, 10, 2.5}),
    [](const testing::TestParamInfo<BinCase>& info) { return std::string(info.param.name); });

// Points of the cluster as the seeding rule draws them from the generator, which a pick starts
// from Tracking::randomSeed.
std::vector<cv::Point2f> expectedCluster(std::minstd_rand& random, double x, double y,
                                         unsigned size, int count) {
    std::vector<cv::Point2f> points;
    // Whole-number division makes an even window lopsided: size 20 gives offsets from -10 to 9,
    // while size 5 gives -2 to 2.
    const unsigned half = size / 2;
    for (int i = 0; i < count; ++i) {
        // Two statements and not two arguments of one call, since the order in which arguments are
        // evaluated is unspecified and the y offset must come first.
        const unsigned dy = static_cast<unsigned>(random() % size);
        const unsigned dx = static_cast<unsigned>(random() % size);
        // x and y are double, so the unsigned half is converted before the subtraction and a pick
        // near 0 does not wrap around.
        points.emplace_back(static_cast<float>(x - half + dx), static_cast<float>(y - half + dy));
    }
    // The picked point itself closes the list and takes no random number. The generator is passed
    // by reference, so a second call goes on where this one stopped.
    points.emplace_back(static_cast<float>(x), static_cast<float>(y));
    return points;
}

// The default window of 20 and density of 0.3 give 20 * 20 * 0.3 = 120 random points.
TEST(TrackingSeeding, DefaultsGive120RandomPointsInTheWindowAndThePointLast) {
    Tracking tracking;
    tracking.setPoint(Point2D(100, 100));
    const std::vector<cv::Point2f>& points = tracking.getTracker().getPoints();
    ASSERT_EQ(points.size(), 121u);
    EXPECT_EQ(points.back(), cv::Point2f(100, 100));
    // Leaves out the last entry, which is the pick and not a draw.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // The window starts at 100 - 10 = 90, and the largest offset, 19, leads to 109.
        EXPECT_GE(points[i].x, 90);
        EXPECT_LE(points[i].x, 109);
        EXPECT_GE(points[i].y, 90);
        EXPECT_LE(points[i].y, 109);
        // Offsets are whole numbers, so around a whole-pixel pick the cluster lies on whole pixels
        // too.
        EXPECT_EQ(points[i].x, std::floor(points[i].x));
        EXPECT_EQ(points[i].y, std::floor(points[i].y));
    }
    // The y offset is drawn first.
    std::minstd_rand random(Tracking::randomSeed);
    EXPECT_EQ(points, expectedCluster(random, 100, 100, 20, 120));
    // Every point counts as found from the moment of the pick, before any frame.
    EXPECT_EQ(tracking.getTracker().getStatus(), std::vector<unsigned char>(121, 1));
}

struct Cluster {
    unsigned size;
    double density;
    // Random points alone, without the pick, which expectedCluster adds.
    int count;
};

std::ostream& operator<<(std::ostream& out, const Cluster& cluster) {
    return out << "window " << cluster.size << ", density " << cluster.density;
}

class TrackingClusters : public testing::TestWithParam<Cluster> {};

TEST_P(TrackingClusters, SeedTruncatedCountsWithOffsetsInTheWindow) {
    Tracking tracking;
    // Set before the pick, because setPoint draws the cluster at once with the settings it finds.
    tracking.setClusterWinSize(GetParam().size);
    tracking.setClusterDensity(GetParam().density);
    // The program's shared generator is left alone.
    std::srand(7);
    // The first number after this seed. With the seed set again, the pick must leave it as the
    // next one; a single draw by the stage would shift the sequence.
    const int drawnFirst = std::rand();
    std::srand(7);
    tracking.setPoint(Point2D(50.25, 60.5));
    EXPECT_EQ(drawnFirst, std::rand());
    std::minstd_rand random(Tracking::randomSeed);
    EXPECT_EQ(tracking.getTracker().getPoints(),
              expectedCluster(random, 50.25, 60.5, GetParam().size, GetParam().count));
}

// 7 * 7 * 0.5 is 24.5 and is cut to 24, not rounded up. Density 0 leaves the point alone.
INSTANTIATE_TEST_SUITE_P(Sizes, TrackingClusters,
                         testing::Values(Cluster{5, 1.0, 25}, Cluster{7, 0.5, 24},
                                         Cluster{20, 0.3, 120}, Cluster{10, 0.0, 0}));

TEST(TrackingSeeding, WindowZeroAddsOnlyThePointAndDrawsNoRandomNumber) {
    Tracking tracking;
    tracking.setClusterWinSize(0);
    std::srand(9);
    const int first = std::rand();
    std::srand(9);
    tracking.setPoint(Point2D(12.5, 7));
    EXPECT_EQ(std::rand(), first);
    EXPECT_EQ(tracking.getTracker().getPoints(), (std::vector<cv::Point2f>{{12.5f, 7.f}}));
}

TEST(TrackingPoint, IsReportedOnlyWhileAPointIsFound) {
    Tracking tracking;
    // Values no pick here uses, so an answer written in spite of a false return would be seen.
    Point2D answer(-1, -2);
    EXPECT_FALSE(tracking.getPoint(answer));
    EXPECT_EQ(answer.getX(), -1);
    // No frame has been processed yet, and the pick is already reported at its own place.
    tracking.setPoint(Point2D(30, 40));
    ASSERT_TRUE(tracking.getPoint(answer));
    EXPECT_EQ(answer.getX(), 30);
    EXPECT_EQ(answer.getY(), 40);
    tracking.reset();
    Point2D after(-1, -2);
    EXPECT_FALSE(tracking.getPoint(after));
    EXPECT_EQ(after.getY(), -2);
    EXPECT_TRUE(tracking.getTracker().getPoints().empty());
}

TEST(TrackingChain, ThePreparationIsTheInnerStage) {
    Tracking tracking;
    EXPECT_EQ(tracking.getName(), "Tracking");
    // The pointer form of the cast yields null for another type, which the assertion can report,
    // where a reference would throw.
    ASSERT_NE(dynamic_cast<const Preparation*>(tracking.getNext()), nullptr);
}

// Frames pass the preparation unchanged.
void removeFilters(Tracking& tracking) {
    // The stages hold their successor by a general type, and the filter slots are reachable
    // through Preparation alone.
    Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
    for (int slot = 0; slot < Preparation::slots; ++slot)
        ASSERT_TRUE(preparation.selectFilter(slot, "No Filter"));
}

// Runs a tracking stage on frames of a moving texture, with or without the default filters.
class TrackingFixture : public testing::Test {
protected:
    // The texture is larger than the frame by 40 pixels on each side, 320 + 80 by 240 + 80, which
    // leaves room for the offsets.
    TrackingFixture() : moving(MovingTexture::texture(400, 320, 23), cv::Size(320, 240), 40) {}

    void withoutFilters() { removeFilters(tracking); }

    // Taken by value, so a temporary frame can be passed and still be handed to process as a named
    // object.
    Point2D step(Image frame) {
        tracking.process(frame);
        // Returned when the point is not found: so far off that a comparison with a true position
        // fails.
        Point2D result(-1000, -1000);
        tracking.getPoint(result);
        return result;
    }

    Tracking tracking;
    MovingTexture moving;
};

TEST_F(TrackingFixture, AFrameWithoutPixelsIsIgnored) {
    step(moving.frame({0, 0}));
    tracking.setPoint(Point2D(100, 100));
    // A copy to compare with: an empty frame may not even draw a new cluster, although each step
    // with pixels does.
    const std::vector<cv::Point2f> before = tracking.getTracker().getPoints();
    Image none;
    tracking.process(none);
    EXPECT_FALSE(none.hasData());
    EXPECT_EQ(tracking.getTracker().getPoints(), before);
    Point2D p;
    ASSERT_TRUE(tracking.getPoint(p));
    EXPECT_EQ(p.getX(), 100);
}

TEST_F(TrackingFixture, AStillFrameMovesNothingAndSeedsANewCluster) {
    withoutFilters();
    step(moving.frame({0, 0}));
    tracking.setPoint(Point2D(160.3, 120.6));
    // The same picture twice gives zero displacement, and the start with its fractions must come
    // back unharmed.
    const Point2D p = step(moving.frame({0, 0}));
    EXPECT_DOUBLE_EQ(p.getX(), 160.3);
    EXPECT_DOUBLE_EQ(p.getY(), 120.6);
    // The pick drew 2 * 120 numbers; the step's cluster takes the next ones.
    std::minstd_rand random(Tracking::randomSeed);
    // Called for its effect on the generator: it uses up the 240 numbers of the pick, and the
    // result is dropped. The next call then yields the cluster of the step.
    expectedCluster(random, 160.3, 120.6, 20, 120);
    EXPECT_EQ(tracking.getTracker().getPoints(), expectedCluster(random, 160.3, 120.6, 20, 120));
}

TEST_F(TrackingFixture, AnotherFrameSizeRestartsWithoutMovingThePoint) {
    step(moving.frame({0, 0}));
    tracking.setPoint(Point2D(150, 100));
    const MovingTexture larger(MovingTexture::texture(500, 400, 29), cv::Size(400, 300), 50);
    // Nothing can be compared across two frame sizes, so this frame becomes the new starting
    // picture and the point stays where it was.
    const Point2D restarted = step(larger.frame({3, 3}));
    EXPECT_EQ(restarted.getX(), 150);
    EXPECT_EQ(restarted.getY(), 100);
    // All points were found before and none moved: the cluster is seeded again.
    std::minstd_rand random(Tracking::randomSeed);
    expectedCluster(random, 150, 100, 20, 120);
    EXPECT_EQ(tracking.getTracker().getPoints(), expectedCluster(random, 150, 100, 20, 120));
    // The scene goes from (3, 3) to (4, 2.5), a step of (1, -0.5), so the point is expected at
    // (151, 99.5). The offset of the first larger frame does not count.
    const Point2D followed = step(larger.frame({4, 2.5}));
    EXPECT_NEAR(followed.getX(), 151, 0.1);
    EXPECT_NEAR(followed.getY(), 99.5, 0.1);
}

struct LostCase {
    bool filters;
    int level; // grey value of the flat frames
};

std::ostream& operator<<(std::ostream& out, const LostCase& lost) {
    return out << (lost.filters ? "default filters" : "no filters") << ", flat " << lost.level;
}

// TrackingFixture is a plain fixture, so the parameter comes in through a second base.
class TrackingLost : public TrackingFixture, public testing::WithParamInterface<LostCase> {};

TEST_P(TrackingLost, APointLostInFlatFramesStaysLostUntilItIsPickedAgain) {
    if (!GetParam().filters)
        withoutFilters();
    // With re-acquisition on, the returning picture could bring the point back, and the test would
    // not see it stay lost.
    tracking.setReacquiring(false);
    MessageCapture log;
    const cv::Point2d start(160.3, 120.6);
    const cv::Point2d velocity(0.5, 0.25);
    step(moving.frame({0, 0}));
    tracking.setPoint(Point2D(start.x, start.y));
    Point2D before;
    for (int k = 1; k <= 3; ++k)
        before = step(moving.frame(velocity * k));
    EXPECT_FALSE(tracking.getQuality().lost);
    // Key frames are counted from 1, the one taken at the pick; three frames of small motion do
    // not renew it.
    EXPECT_EQ(tracking.getQuality().keyFrame, 1u);
    // The scene goes dark: the point is lost, not moved, and the log says so once.
    for (int k = 0; k < 3; ++k) {
        // cv::Mat takes rows before columns: 240 by 320 is the size of the moving frames, so this
        // is no restart for another size.
        Image flat(cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(GetParam().level)));
        tracking.process(flat);
        Point2D none(-1, -1);
        EXPECT_FALSE(tracking.getPoint(none)) << "flat frame " << k;
        EXPECT_EQ(none.getX(), -1);
        EXPECT_TRUE(tracking.getQuality().lost);
    }
    // The picture returns; the point stays lost, so that no Record is made of a guess.
    for (int k = 3; k <= 5; ++k) {
        Image back = moving.frame(velocity * k);
        tracking.process(back);
        Point2D none;
        EXPECT_FALSE(tracking.getPoint(none)) << "frame " << k;
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{"The point was lost"});
    // Picked again, it is followed from there.
    const cv::Point2d picked = start + velocity * 5;
    tracking.setPoint(Point2D(picked.x, picked.y));
    // The pick itself ends the loss, before another frame comes.
    EXPECT_FALSE(tracking.getQuality().lost);
    Point2D p;
    for (int k = 6; k <= 10; ++k) {
        p = step(moving.frame(velocity * k));
        const cv::Point2d truth = start + velocity * k;
        EXPECT_NEAR(p.getX(), truth.x, 0.1) << k;
        EXPECT_NEAR(p.getY(), truth.y, 0.1) << k;
    }
    // Neither the new pick nor the frames after it add a message.
    EXPECT_EQ(log.messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Frames, TrackingLost,
                         testing::Values(LostCase{true, 90}, LostCase{true, 20},
                                         LostCase{false, 90}, LostCase{false, 0}));

// Following known motion: paths of offsets from the first frame.
std::vector<cv::Point2d> constantVelocity() {
    std::vector<cv::Point2d> path;
    // 25 offsets with the first at zero; the last is (16.8, -8.4).
    for (int k = 0; k <= 24; ++k)
        path.push_back(cv::Point2d(0.7, -0.35) * k);
    return path;
}

std::vector<cv::Point2d> changingDirection() {
    // The first offset is already in the list, so path.back() has something to add to. Four
    // velocities of six frames make 25 entries, as many as the steady path has.
    std::vector<cv::Point2d> path{{0, 0}};
    for (const cv::Point2d velocity : {cv::Point2d(0.8, 0.3), cv::Point2d(-0.6, 0.9),
                                       cv::Point2d(-0.45, -0.7), cv::Point2d(0.9, -0.25)})
        for (int k = 0; k < 6; ++k)
            path.push_back(path.back() + velocity);
    return path;
}

// Shared by two suites. TrackingAgainstTheLibrary reads neither filters nor channels: it removes
// the filters and converts its frames from BGR.
struct Motion {
    const char* name;
    bool photograph;
    bool filters;
    bool turning;
    cv::Point2d start;
    // The largest error allowed against the truth in TrackingMotion; in TrackingAgainstTheLibrary,
    // what the cluster may add to the error of the plain call.
    double tolerance; // pixels
    int channels;     // of the frames
};

std::ostream& operator<<(std::ostream& out, const Motion& motion) {
    return out << motion.name;
}

class TrackingMotion : public testing::TestWithParam<Motion> {};

// The picture a motion moves: the photograph, or a texture of the given seed.
cv::Mat sourceOf(const Motion& motion, std::uint64_t textureSeed) {
    // The photograph ignores the seed. cv::imread returns an empty matrix when it cannot read the
    // file, so callers check the result before cutting frames.
    return motion.photograph ? cv::imread(std::string(ODREL_TEST_DATA) + "/aero1.jpg")
                             : MovingTexture::texture(400, 320, textureSeed);
}

// Frames of the source cut from its middle: 480 x 360 of the photograph, 320 x 240 of a texture.
MovingTexture framesOf(const Motion& motion, cv::Mat source) {
    return MovingTexture(std::move(source),
                         motion.photograph ? cv::Size(480, 360) : cv::Size(320, 240),
                         motion.photograph ? 80 : 40);
}

TEST_P(TrackingMotion, ThePointStaysWithTheTruth) {
    const Motion& motion = GetParam();
    cv::Mat source = sourceOf(motion, 7);
    ASSERT_FALSE(source.empty());
    // Converted before the frames are cut, so every frame has the channels of the case. A case
    // with 3 keeps the picture as it is.
    if (motion.channels == 1)
        cv::cvtColor(source, source, cv::COLOR_BGR2GRAY);
    else if (motion.channels == 4)
        cv::cvtColor(source, source, cv::COLOR_BGR2BGRA);
    const MovingTexture moving = framesOf(motion, source);
    Tracking tracking;
    if (!motion.filters) {
        // Without the wrapper a failed assertion in the helper would not stop this test, and it
        // would run with filters left in.
        ASSERT_NO_FATAL_FAILURE(removeFilters(tracking));
    }
    const std::vector<cv::Point2d> path = motion.turning ? changingDirection() : constantVelocity();
    Image first = moving.frame(path[0]);
    tracking.process(first);
    tracking.setPoint(Point2D(motion.start.x, motion.start.y));
    double worst = 0;
    for (std::size_t k = 1; k < path.size(); ++k) {
        Image frame = moving.frame(path[k]);
        tracking.process(frame);
        Point2D p;
        // Fatal, because after a loss the comparisons of the later frames would mean nothing.
        ASSERT_TRUE(tracking.getPoint(p)) << "frame " << k;
        const cv::Point2d truth = motion.start + path[k];
        const double error = cv::norm(cv::Point2d(p.getX(), p.getY()) - truth);
        worst = std::max(worst, error);
        EXPECT_LT(error, motion.tolerance) << "frame " << k;
    }
    // Puts the figure into the test report, so that a slow loss of accuracy can be seen while the
    // test still passes.
    RecordProperty("worst_error_px", std::to_string(worst));
    std::cout << motion.name << ": worst error " << worst << " px\n";
}

// Textures are held to 0.15 pixels and the photograph to 0.3. The grey and BGRA cases run the
// stage on one and four channels.
INSTANTIATE_TEST_SUITE_P(
    Paths, TrackingMotion,
    testing::Values(
        Motion{"TextureConstantVelocityFiltered", false, true, false, {160.3, 120.6}, 0.15, 3},
        Motion{"TextureConstantVelocityUnfiltered", false, false, false, {160.3, 120.6}, 0.15, 3},
        Motion{"TextureTurningFiltered", false, true, true, {100, 80}, 0.15, 3},
        Motion{"TextureTurningUnfiltered", false, false, true, {200.5, 150.5}, 0.15, 3},
        Motion{"PhotoConstantVelocityFiltered", true, true, false, {240.45, 180.9}, 0.3, 3},
        Motion{"PhotoConstantVelocityUnfiltered", true, false, false, {240.45, 180.9}, 0.3, 3},
        Motion{"PhotoTurningFiltered", true, true, true, {150, 120}, 0.3, 3},
        Motion{"PhotoTurningUnfiltered", true, false, true, {300.75, 225.75}, 0.3, 3},
        Motion{"GreyTextureFiltered", false, true, false, {160.3, 120.6}, 0.15, 1},
        Motion{"GreyPhotoUnfiltered", true, false, true, {150, 120}, 0.3, 1},
        Motion{"BgraTextureFiltered", false, true, true, {100, 80}, 0.15, 4}),
    [](const testing::TestParamInfo<Motion>& info) { return std::string(info.param.name); });

// From frame to frame only and without a cluster, the followed point is moved exactly as one
// plain library call on the grey frames moves a point: the stage's own handling of frames,
// regions, pyramids and positions adds no error to the library's. With the cluster, it stays as
// close to the truth as that point.
class TrackingAgainstTheLibrary : public testing::TestWithParam<Motion> {};

TEST_P(TrackingAgainstTheLibrary, ThePointMovesAsThePlainFlowCallMovesIt) {
    const Motion& motion = GetParam();
    const cv::Mat source = sourceOf(motion, 11);
    ASSERT_FALSE(source.empty());
    const MovingTexture moving = framesOf(motion, source);
    Tracking single;
    // A window of 0 leaves the picked point alone in the tracker, which makes it comparable with a
    // call on one point.
    single.setClusterWinSize(0);
    // Refinement would correct the point against the key frame, which the plain call has no
    // counterpart for.
    single.setKeyFrameRefined(false);
    Tracking clustered;
    clustered.setKeyFrameRefined(false);
    ASSERT_NO_FATAL_FAILURE(removeFilters(single));
    ASSERT_NO_FATAL_FAILURE(removeFilters(clustered));
    const std::vector<cv::Point2d> path = motion.turning ? changingDirection() : constantVelocity();
    Image first = moving.frame(path[0]);
    // One image serves both stages and the conversion below, which works because the filters are
    // gone and the frame passes unchanged.
    single.process(first);
    clustered.process(first);
    single.setPoint(Point2D(motion.start.x, motion.start.y));
    clustered.setPoint(Point2D(motion.start.x, motion.start.y));

    cv::Mat previous;
    cv::cvtColor(first.get(), previous, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> plain{cv::Point2f(motion.start)};
    std::vector<cv::Point2f> next;
    std::vector<unsigned char> status;
    for (std::size_t k = 1; k < path.size(); ++k) {
        Image frame = moving.frame(path[k]);
        cv::Mat grey;
        cv::cvtColor(frame.get(), grey, cv::COLOR_BGR2GRAY);
        // A window of 24 x 24, pyramid levels up to 3, and at most 20 iterations or a step under
        // 0.03. The agreement asked for below needs the stage to search with the same settings.
        cv::calcOpticalFlowPyrLK(
            previous, grey, plain, next, status, cv::noArray(), cv::Size(24, 24), 3,
            cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
        ASSERT_TRUE(status[0]) << "frame " << k;
        // Each result is the start of the next search, so the plain point gathers error from frame
        // to frame just as the stage does.
        plain.swap(next);
        // This shares the pixels and copies nothing. It works because grey is declared inside the
        // loop: a matrix kept across frames would be overwritten by the next conversion, and
        // previous with it.
        previous = grey;

        // Copied before the first stage processes the frame, so both start from the same picture.
        Image copy(frame);
        single.process(frame);
        clustered.process(copy);
        Point2D alone;
        Point2D withCluster;
        ASSERT_TRUE(single.getPoint(alone)) << "frame " << k;
        ASSERT_TRUE(clustered.getPoint(withCluster)) << "frame " << k;
        // The stage keeps its point in double precision and the library in single precision.
        EXPECT_NEAR(alone.getX(), plain[0].x, 1e-3) << "frame " << k;
        EXPECT_NEAR(alone.getY(), plain[0].y, 1e-3) << "frame " << k;
        const cv::Point2d truth = motion.start + path[k];
        const double plainError = cv::norm(cv::Point2d(plain[0]) - truth);
        const double clusterError =
            cv::norm(cv::Point2d(withCluster.getX(), withCluster.getY()) - truth);
        // Relative to the plain call, because the library's own error differs between pictures and
        // paths.
        EXPECT_LT(clusterError, plainError + motion.tolerance) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TrackingAgainstTheLibrary,
    testing::Values(Motion{"TextureConstantVelocity", false, false, false, {160.3, 120.6}, 0.05, 3},
                    Motion{"TextureTurning", false, false, true, {200.5, 150.5}, 0.05, 3},
                    Motion{"PhotoConstantVelocity", true, false, false, {240.45, 180.9}, 0.1, 3},
                    Motion{"PhotoTurning", true, false, true, {150, 120}, 0.1, 3}),
    [](const testing::TestParamInfo<Motion>& info) { return std::string(info.param.name); });

// Sets values unlike the defaults, such as window 13 for 20 and every switch off, so a setting
// that was not stored or loaded shows up as its default.
void configure(Tracking& tracking) {
    tracking.setClusterWinSize(13);
    tracking.setClusterDensity(0.75);
    tracking.setPixelRange(4);
    tracking.getTracker().setSearchWinSize(31);
    tracking.getTracker().setMaxPyramidLevel(2);
    tracking.getTracker().getTermCriteria().setEpsilon(0.0625);
    tracking.setKeyFrameRefined(false);
    tracking.setRenewalThreshold(0.8);
    tracking.setAffineKeyFrameMatch(false);
    tracking.setReacquiring(false);
}

TEST(TrackingPersistence, TheFormHoldsTheBaseThePartsAndTheClusterSettingsInOrder) {
    Tracking tracking;
    configure(tracking);
    tracking.setPoint(Point2D(10, 20));
    const auto tree =
        archive_testing::parseXml(archive_testing::save(Kind::Xml, "Tracking", tracking));
    // A dot separates the levels of the tree, from the archive's root element to the stage.
    const auto& item = tree.get_child("boost_serialization.Tracking");
    // The order is part of the form: the archive is read in sequence, so an item moved or put in
    // between would make stored files unreadable.
    EXPECT_EQ(archive_testing::childNames(item),
              (std::vector<std::string>{"PointSource", "Preparation", "Tracker", "ClusterWinSize",
                                        "ClusterDensity", "PixelRange", "RefineAgainstKeyFrame",
                                        "RenewalThreshold", "AffineKeyFrameMatch",
                                        "ReacquireLostPoints"}));
    // Attributes are found under the key <xmlattr>. This number tells the loading code which items
    // to expect, so it has to rise when an item is added.
    EXPECT_EQ(item.get<std::string>("<xmlattr>.version"), "2");
    // The archive writes a bool as 0 or 1.
    EXPECT_EQ(item.get<int>("AffineKeyFrameMatch"), 0);
    EXPECT_EQ(item.get<int>("ReacquireLostPoints"), 0);
    EXPECT_EQ(item.get<int>("RefineAgainstKeyFrame"), 0);
    EXPECT_EQ(item.get<double>("RenewalThreshold"), 0.8);
    // The base classes are nested items, so the stage's name lies two levels down, and the tracker
    // has one of its own.
    EXPECT_EQ(item.get<std::string>("PointSource.Process.Name"), "Tracking");
    EXPECT_EQ(item.get<std::string>("Tracker.Process.Name"), "Tracker");
    EXPECT_EQ(item.get<unsigned>("Tracker.SearchWinSize"), 31u);
    EXPECT_EQ(item.get<unsigned>("ClusterWinSize"), 13u);
    EXPECT_EQ(item.get<double>("ClusterDensity"), 0.75);
    EXPECT_EQ(item.get<unsigned>("PixelRange"), 4u);
}

class TrackingRoundTrip : public testing::TestWithParam<Kind> {};

TEST_P(TrackingRoundTrip, ALoadedStageHasTheSettingsAndNoPointUntilSetPoint) {
    Tracking stored;
    configure(stored);
    stored.setPoint(Point2D(10, 20));
    Tracking loaded;
    // The loading stage has a point beforehand, so the check below shows that loading drops it and
    // does not merely fail to bring one.
    loaded.setPoint(Point2D(1, 1));
    archive_testing::roundTrip(GetParam(), "Tracking", stored, loaded);
    EXPECT_EQ(loaded.getClusterWinSize(), 13u);
    EXPECT_EQ(loaded.getClusterDensity(), 0.75);
    EXPECT_EQ(loaded.getPixelRange(), 4u);
    EXPECT_EQ(loaded.getTracker().getSearchWinSize(), 31u);
    EXPECT_EQ(loaded.getTracker().getMaxPyramidLevel(), 2u);
    EXPECT_EQ(loaded.getTracker().getTermCriteria().getEpsilon(), 0.0625);
    EXPECT_FALSE(loaded.isKeyFrameRefined());
    EXPECT_EQ(loaded.getRenewalThreshold(), 0.8);
    EXPECT_FALSE(loaded.isAffineKeyFrameMatch());
    EXPECT_FALSE(loaded.isReacquiring());
    Point2D p(-5, -5);
    // The stored stage had a point at (10, 20), and neither that one nor the old one is there
    // after loading.
    EXPECT_FALSE(loaded.getPoint(p));
    EXPECT_EQ(p.getX(), -5);
    // The loaded settings must take effect and not just be readable, so a pick is made and its
    // cluster counted.
    loaded.setPoint(Point2D(3, 4));
    EXPECT_TRUE(loaded.getPoint(p));
    // ClusterWinSize 13 and density 0.75: trunc(126.75) random points and the point.
    EXPECT_EQ(loaded.getTracker().getPoints().size(), 127u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TrackingRoundTrip, testing::ValuesIn(archive_testing::allKinds),
                         archive_testing::kindName);

// The stage stored in an older class version: the items from first on left out.
std::string olderForm(const char* first, const char* version) {
    Tracking stored;
    configure(stored);
    std::string xml = archive_testing::save(Kind::Xml, "Tracking", stored);
    // Newer items stand at the end of the form, so a single cut from the first unknown item
    // through the last closing tag gives the older one.
    const std::string::size_type from = xml.find(first);
    const std::string::size_type end = xml.find("</ReacquireLostPoints>");
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_NE(from, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    xml.erase(from, end + std::string("</ReacquireLostPoints>").size() - from);
    // The search starts at the stage's own element, so a version attribute that stands before it
    // is not taken by mistake.
    const std::string::size_type at = xml.find("version=\"2\"", xml.find("<Tracking "));
    EXPECT_NE(at, std::string::npos);
    // 11 is the length of version="2" with both quotes.
    xml.replace(at, 11, std::string("version=\"") + version + "\"");
    return xml;
}

// A stage stored before the key frame's settings existed (class version 0) loads with
// refinement on and the default threshold.
TEST(TrackingPersistence, AStageOfTheOlderFormLoadsWithRefinementOn) {
    Tracking loaded;
    // Switched off first: a stage that starts with refinement on would pass even if loading left
    // the setting alone.
    loaded.setKeyFrameRefined(false);
    archive_testing::load(Kind::Xml, olderForm("<RefineAgainstKeyFrame>", "0"), "Tracking", loaded);
    EXPECT_TRUE(loaded.isKeyFrameRefined());
    EXPECT_EQ(loaded.getRenewalThreshold(), Tracking::defaultRenewalThreshold);
    // Items stored before the cut are still read, 13 being the value from configure.
    EXPECT_EQ(loaded.getClusterWinSize(), 13u);
}

// A stage stored before the key frame match's settings existed (class versions 0 and 1) loads
// with the affine match and the re-acquisition on, and its own other settings.
TEST(TrackingPersistence, AStageOfAnOlderFormLoadsWithTheAffineMatchAndReacquisition) {
    // Each pair names the first item that the version did not know, and from there on the form is
    // cut.
    for (const auto& [first, version] :
         {std::pair{"<AffineKeyFrameMatch>", "1"}, std::pair{"<RefineAgainstKeyFrame>", "0"}}) {
        SCOPED_TRACE(version);
        Tracking loaded;
        // Both off beforehand, so that finding them on proves that loading set them.
        loaded.setAffineKeyFrameMatch(false);
        loaded.setReacquiring(false);
        archive_testing::load(Kind::Xml, olderForm(first, version), "Tracking", loaded);
        EXPECT_TRUE(loaded.isAffineKeyFrameMatch());
        EXPECT_TRUE(loaded.isReacquiring());
        EXPECT_EQ(loaded.getClusterWinSize(), 13u);
    }
    // Version 1 kept its own key frame settings.
    Tracking loaded;
    // Here the cut takes the last two items alone, so the stored refinement setting and threshold
    // must win over the defaults.
    archive_testing::load(Kind::Xml, olderForm("<AffineKeyFrameMatch>", "1"), "Tracking", loaded);
    EXPECT_FALSE(loaded.isKeyFrameRefined());
    EXPECT_EQ(loaded.getRenewalThreshold(), 0.8);
}

// Numbers that would size the cluster or the search beyond reason refuse the file, naming the
// item; the stage keeps its settings.
struct OutOfRange {
    const char* item;
    const char* value;
    // The whole text of the exception; it begins with the class that refused, which for the nested
    // items is Tracker or TermCriteria.
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const OutOfRange& c) {
    return out << c.item << " " << c.value;
}

class TrackingRanges : public testing::TestWithParam<OutOfRange> {};

TEST_P(TrackingRanges, AValueOutOfRangeRefusesTheFile) {
    Tracking stored;
    std::string xml = archive_testing::save(Kind::Xml, "Tracking", stored);
    // The tag is searched with both brackets, so a longer name that begins the same way does not
    // match.
    const std::string open = std::string("<") + GetParam().item + ">";
    const std::string::size_type at = xml.find(open);
    ASSERT_NE(at, std::string::npos);
    const std::string::size_type valueAt = at + open.size();
    // Replaces the text up to the next tag whatever its length, so the test does not depend on the
    // default value stored there.
    xml.replace(valueAt, xml.find('<', valueAt) - valueAt, GetParam().value);
    Tracking loaded;
    loaded.setClusterWinSize(7);
    try {
        archive_testing::load(Kind::Xml, xml, "Tracking", loaded);
        // Reached when the file was accepted. It ends the test, and since it throws nothing the
        // handler below is not involved.
        FAIL() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

// 4000000000 still fits an unsigned number of 32 bits, so it is the range check that has to refuse
// it and not the reading of the number. The negative cases try the lower bounds.
INSTANTIATE_TEST_SUITE_P(
    Items, TrackingRanges,
    testing::Values(
        OutOfRange{"ClusterWinSize", "4000000000",
                   "Tracking::serialize - ClusterWinSize out of range"},
        OutOfRange{"ClusterDensity", "1e4", "Tracking::serialize - ClusterDensity out of range"},
        OutOfRange{"ClusterDensity", "-0.5", "Tracking::serialize - ClusterDensity out of range"},
        OutOfRange{"PixelRange", "5000", "Tracking::serialize - PixelRange out of range"},
        OutOfRange{"RenewalThreshold", "1.5",
                   "Tracking::serialize - RenewalThreshold out of range"},
        OutOfRange{"SearchWinSize", "70000", "Tracker::serialize - SearchWinSize out of range"},
        OutOfRange{"MaxPyramidLevel", "300", "Tracker::serialize - MaxPyramidLevel out of range"},
        OutOfRange{"MaxIterations", "-1", "TermCriteria::serialize - MaxIterations out of range"},
        OutOfRange{"Epsilon", "5", "TermCriteria::serialize - Epsilon out of range"}));

// Two stages without filters that follow the same frames: one refined against the key frame,
// one from frame to frame only.
class RefinedAndStepped : public testing::Test {
protected:
    // Only this stage is changed; the other one keeps refinement on, which is the default.
    RefinedAndStepped() { stepped.setKeyFrameRefined(false); }

    void start(const Image& frame, cv::Point2d point) {
        removeFilters(refined);
        removeFilters(stepped);
        // The first frame goes in after the filters are removed and before the picks, so both
        // stages take the point from the same unfiltered picture.
        process(frame);
        refined.setPoint(Point2D(point.x, point.y));
        stepped.setPoint(Point2D(point.x, point.y));
    }
    // Both stages' errors against the truth after the frame; the test fails where either lost
    // the point.
    std::pair<double, double> errors(const Image& frame, cv::Point2d truth) {
        process(frame);
        Point2D a;
        Point2D b;
        // Not fatal, since the function returns a value. After a loss the error computed below
        // means nothing, but the test has failed by then.
        EXPECT_TRUE(refined.getPoint(a));
        EXPECT_TRUE(stepped.getPoint(b));
        return {cv::norm(cv::Point2d(a.getX(), a.getY()) - truth),
                cv::norm(cv::Point2d(b.getX(), b.getY()) - truth)};
    }

    Tracking refined;
    Tracking stepped;

private:
    void process(const Image& frame) {
        // Each stage gets an image of its own, so what one does to it cannot reach the other.
        Image one(frame);
        Image other(frame);
        refined.process(one);
        stepped.process(other);
    }
};

// Steady sub-pixel motion over a few hundred frames: the point refined against the key frame
// stays with the truth, while the frame-to-frame steps drift measurably; the key frame is never
// renewed on a scene that keeps its look.
TEST_F(RefinedAndStepped, TheRefinedPointDoesNotDriftOnSteadyMotion) {
    const MovingTexture moving(MovingTexture::texture(400, 320, 31), cv::Size(320, 240), 40);
    const cv::Point2d origin(150.3, 110.6);
    // Small enough that 300 frames move the scene by (27, 21), inside the margin of 40, and
    // fractional so that the steps land between pixels.
    const cv::Point2d velocity(0.09, 0.07);
    start(moving.frame({0, 0}), origin);
    double worst = 0.0;
    double steppedDrift = 0.0;
    // Frame 0 is processed a second time here, after the pick, so the first comparison is made
    // without motion.
    for (int k = 0; k <= 300; ++k) {
        const auto [refinedError, steppedError] =
            errors(moving.frame(velocity * k), origin + velocity * k);
        worst = std::max(worst, refinedError);
        // Overwritten in every frame: what remains is the error at the end, where the gathered
        // drift shows, while worst keeps the maximum.
        steppedDrift = steppedError;
        EXPECT_EQ(refined.getQuality().keyFrame, 1u) << k;
        EXPECT_GT(refined.getQuality().match, 0.95) << k;
    }
    std::cout << "refined worst " << worst << " px, frame to frame drift " << steppedDrift
              << " px\n";
    EXPECT_LT(worst, 0.05);
    // Compares the two with each other, because the drift in pixels depends on the texture. If
    // both stages were equally exact, the scene would be no test of the refinement.
    EXPECT_GT(steppedDrift, 2 * worst);
}

// A turning scene changes the look of the window: the key frame is renewed, the point is found
// in every frame, and it stays about as close to the truth as the frame-to-frame steps keep it.
TEST_F(RefinedAndStepped, ATurningSceneRenewsTheKeyFrame) {
    // Matched by translation alone, the key frame must follow the turn by renewals.
    refined.setAffineKeyFrameMatch(false);
    const cv::Mat source = MovingTexture::texture(480, 480, 37);
    const cv::Point2f centre(240, 240);
    const cv::Point2d origin(280.25, 250.5);
    const auto turned = [&](double degrees) {
        cv::Mat picture;
        // The reflected border fills the corners that the turn uncovers with texture; black ones
        // would bring in edges that do not belong to the scene.
        cv::warpAffine(source, picture, cv::getRotationMatrix2D(centre, degrees, 1.0),
                       source.size(), cv::INTER_LANCZOS4, cv::BORDER_REFLECT_101);
        return Image(picture);
    };
    // The untouched picture is also sent through the warp, so the key frame and the later frames
    // come from the same resampling.
    start(turned(0), origin);
    int renewals = 0;
    double refinedWorst = 0.0;
    double steppedWorst = 0.0;
    // 120 steps of half a degree turn the scene by 60 degrees. The point is about 41.6 pixels from
    // the centre, so it moves about 0.36 pixels a frame.
    for (int k = 0; k <= 120; ++k) {
        // The truth turns with the picture.
        const cv::Matx23d turn = cv::getRotationMatrix2D(centre, 0.5 * k, 1.0);
        // The matrix that drew the picture is applied to the pick, which gives its true place
        // without measuring anything.
        const cv::Point2d truth(turn(0, 0) * origin.x + turn(0, 1) * origin.y + turn(0, 2),
                                turn(1, 0) * origin.x + turn(1, 1) * origin.y + turn(1, 2));
        const auto [refinedError, steppedError] = errors(turned(0.5 * k), truth);
        // True for the frame just processed, so counting it after each frame gives the number of
        // renewals.
        if (refined.getQuality().renewed)
            ++renewals;
        refinedWorst = std::max(refinedWorst, refinedError);
        steppedWorst = std::max(steppedWorst, steppedError);
    }
    std::cout << "renewals " << renewals << ", worst " << refinedWorst << " px, frame to frame "
              << steppedWorst << " px\n";
    EXPECT_GE(renewals, 2);
    // The first key frame has number 1 and each renewal adds one, so three renewals would end at
    // 4.
    EXPECT_EQ(refined.getQuality().keyFrame, static_cast<unsigned>(renewals) + 1);
    // Each renewal takes over the error made so far, so the bound follows the other stage: a worst
    // error of 0.2 there allows 0.4 here.
    EXPECT_LT(refinedWorst, 1.5 * steppedWorst + 0.1);
}

} // namespace

namespace {

// The followed point of every frame of a steady motion, picked in the first frame, by a stage
// that filters the green channel alone (so that every filter works in its own pictures: the
// low-pass, the threshold and the erosion).
std::vector<Point2D> followedPoints(Tracking& tracking, const MovingTexture& moving, int frames) {
    // The stage may have run before. The pick below replaces its point and starts the generator
    // from the seed again, so nothing of the earlier run should reach the results.
    Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
    preparation.setChannel("G");
    preparation.selectFilter(0, "Low-Pass");
    preparation.selectFilter(1, "Threshold");
    preparation.selectFilter(2, "Erode");
    Image first = moving.frame({0, 0});
    tracking.process(first);
    tracking.setPoint(Point2D(160.4, 120.3));
    std::vector<Point2D> points;
    for (int k = 1; k <= frames; ++k) {
        Image frame = moving.frame(cv::Point2d(0.6, 0.35) * k);
        tracking.process(frame);
        // A frame without the point is recorded as -1000, so a loss also takes part in the
        // comparison and the list keeps one entry for each frame.
        Point2D point(-1000, -1000);
        tracking.getPoint(point);
        points.push_back(point);
    }
    return points;
}

void expectSamePoints(const std::vector<Point2D>& actual, const std::vector<Point2D>& expected) {
    // Fatal, because the loop uses the index of one list for both.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        // Compared exactly: the same computation on the same input must give the same bits. Entry
        // 0 belongs to frame 1, hence k + 1.
        EXPECT_EQ(actual[k].getX(), expected[k].getX()) << "frame " << k + 1;
        EXPECT_EQ(actual[k].getY(), expected[k].getY()) << "frame " << k + 1;
    }
}

} // namespace

TEST(TrackingDeterminism, TheSameFramesAndPickGiveTheSamePointsAgain) {
    const MovingTexture moving(MovingTexture::texture(400, 320, 37), cv::Size(320, 240), 40);
    Tracking tracking;
    const std::vector<Point2D> first = followedPoints(tracking, moving, 30);
    // The point moved: the points are no copies of the pick.
    ASSERT_GT(first.back().getX(), 170.0);
    // The same stage runs again with its old state behind it, and after that a new one; both must
    // match the first run.
    expectSamePoints(followedPoints(tracking, moving, 30), first);
    Tracking another;
    expectSamePoints(followedPoints(another, moving, 30), first);
}

TEST(TrackingDeterminism, TwoChainsRunAtOnceGiveTheResultsOfOneAloneFrameByFrame) {
    const MovingTexture moving(MovingTexture::texture(400, 320, 43), cv::Size(320, 240), 40);
    Tracking alone;
    // Computed before the threads start, so the expected points come from a run with nothing
    // beside it.
    const std::vector<Point2D> expected = followedPoints(alone, moving, 40);
    Tracking left;
    Tracking right;
    std::vector<Point2D> leftPoints;
    std::vector<Point2D> rightPoints;
    // Each thread writes to its own stage and its own list. The texture is shared, but it is const
    // and only frames are taken from it.
    std::thread leftRun([&] { leftPoints = followedPoints(left, moving, 40); });
    std::thread rightRun([&] { rightPoints = followedPoints(right, moving, 40); });
    // Both must end before the lists are read, or the comparison would race with the writing. A
    // std::thread destroyed without a join ends the program.
    leftRun.join();
    rightRun.join();
    expectSamePoints(leftPoints, expected);
    expectSamePoints(rightPoints, expected);
}
