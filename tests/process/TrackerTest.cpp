/*
 * Checks the point tracker frame by frame on synthetic pictures whose shift is known. A process()
 * call without points, without a stored frame, or with another size or region only stores the grey
 * picture; otherwise it searches the points from the stored frame into the new one. Points are
 * therefore added after the frame in which their coordinates are meant. MovingTexture supplies
 * frames of a texture at a given shift, so a point is expected at its old place plus the
 * difference of two shifts. Later tests cover refused frames and the saved form.
 */
#include "process/tracking/Tracker.h"

#include "ArchiveTesting.h"
#include "MovingTexture.h"
#include "PictureTesting.h"
#include "geometry/Point2D.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using archive_testing::Kind;
using picture_testing::maxDifference;

TermCriteria defaultCriteria() {
    // Type 3 stops the search after 20 iterations or once a step is smaller than 0.03, whichever
    // comes first.
    return TermCriteria(3, 20, 0.03);
}

// A tracker as the tracking stage makes it, with frames of a seeded texture.
class TrackerTest : public testing::Test {
protected:
    // The texture exceeds the frame by 40 pixels on each side, 320 + 2 * 40 = 400 and 240 + 2 * 40
    // = 320, which leaves room for the shifts.
    TrackerTest()
        : tracker(24, 3, defaultCriteria()),
          moving(MovingTexture::texture(400, 320, 7), cv::Size(320, 240), 40) {}

    // A grid of points well inside the frames.
    void addGrid() {
        // Five rows of six points. The nearest frame edge is about 60 pixels away, so a 24-pixel
        // window stays inside, and the fractions .25 and .5 are exact in float.
        for (int y = 60; y <= 180; y += 30)
            for (int x = 60; x <= 260; x += 40)
                tracker.addPoint(Point2D(x + 0.25, y + 0.5));
    }

    Tracker tracker;
    MovingTexture moving;
};

cv::Mat grey(const Image& image) {
    cv::Mat result;
    cv::cvtColor(image.view(), result, cv::COLOR_BGR2GRAY);
    return result;
}

TEST_F(TrackerTest, AStepWithoutPointsStoresTheGreyFrameAndNothingElse) {
    Image frame = moving.frame({0, 0});
    tracker.process(frame);
    EXPECT_TRUE(tracker.getPoints().empty());
    EXPECT_TRUE(tracker.getStatus().empty());
    EXPECT_TRUE(tracker.foundPoints().empty());
    // The pyramid belongs to the search, and without points there is none.
    EXPECT_FALSE(tracker.isPyramidReady());
    EXPECT_EQ(tracker.getLastRegion(), cv::Rect(0, 0, 320, 240));
    ASSERT_TRUE(tracker.getPreviousGrey().hasData());
    EXPECT_EQ(maxDifference(tracker.getPreviousGrey().view(), grey(frame)), 0.0);
}

TEST_F(TrackerTest, AddedPointsAreFoundInSinglePrecision) {
    tracker.addPoint(Point2D(10.1, 20.7));
    // A place outside the picture is accepted: addPoint marks it found until a step has searched
    // for it.
    tracker.addPoint(Point2D(-3.0, 4.5));
    ASSERT_EQ(tracker.getPoints().size(), 2u);
    // The double coordinates are narrowed to float; 10.1 and 10.1f are different numbers, so the
    // expectation has to be written in float as well.
    EXPECT_EQ(tracker.getPoints()[0], cv::Point2f(10.1f, 20.7f));
    EXPECT_EQ(tracker.getStatus(), (std::vector<unsigned char>{1, 1}));
    std::vector<std::size_t> indices;
    for (const Tracker::FoundPoint found : tracker.foundPoints())
        indices.push_back(found.index);
    EXPECT_EQ(indices, (std::vector<std::size_t>{0, 1}));
    tracker.clear();
    EXPECT_TRUE(tracker.getPoints().empty());
    EXPECT_TRUE(tracker.foundPoints().empty());
}

TEST_F(TrackerTest, PointsFollowASubPixelShift) {
    Image first = moving.frame({0, 0});
    tracker.process(first);
    addGrid();
    // A copy, as process() moves the tracker's own points.
    const std::vector<cv::Point2f> start = tracker.getPoints();
    const cv::Point2f shift(1.25f, -0.75f);
    Image second = moving.frame(shift);
    tracker.process(second);
    EXPECT_TRUE(tracker.isPyramidReady());
    ASSERT_EQ(tracker.getPoints().size(), start.size());
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_EQ(tracker.getStatus()[i], 1) << i;
        // The point (60.25, 60.5), for example, has to arrive within 0.05 pixels of (61.5, 59.75).
        EXPECT_LT(cv::norm(tracker.getPoints()[i] - (start[i] + shift)), 0.05) << i;
    }
}

TEST_F(TrackerTest, ClearKeepsTheStoredFrameSoThatNewPointsAreSearchedOnTheNextFrame) {
    Image first = moving.frame({0, 0});
    tracker.process(first);
    tracker.addPoint(Point2D(100, 100));
    // If clear() dropped the frame too, the next step would only store its frame and the new point
    // would stay at (160, 120).
    tracker.clear();
    tracker.addPoint(Point2D(160, 120));
    Image second = moving.frame({2, 1});
    tracker.process(second);
    EXPECT_TRUE(tracker.isPyramidReady());
    EXPECT_LT(cv::norm(tracker.getPoints()[0] - cv::Point2f(162, 121)), 0.05);
}

TEST_F(TrackerTest, OddFramesAreSearchedInTheirEvenRegion) {
    const MovingTexture odd(MovingTexture::texture(800, 600, 3), cv::Size(641, 481), 60);
    Image first = odd.frame({0, 0});
    tracker.process(first);
    tracker.addPoint(Point2D(320, 240));
    Image second = odd.frame({0.5, 0.5});
    tracker.process(second);
    EXPECT_TRUE(tracker.isPyramidReady());
    // The search uses 640 x 480 of the 641 x 481 pixels, while the last region keeps the full
    // size. Comparing the next frame with the cropped region instead would take each odd frame for
    // a new size and restart.
    EXPECT_EQ(tracker.getPreviousGrey().getROI(), cv::Rect(0, 0, 640, 480));
    EXPECT_EQ(tracker.getLastRegion(), cv::Rect(0, 0, 641, 481));
    EXPECT_LT(cv::norm(tracker.getPoints()[0] - cv::Point2f(320.5f, 240.5f)), 0.05);
}

TEST_F(TrackerTest, AnotherFrameSizeRestartsWithoutMovingPointsOrChangingStatus) {
    Image first = moving.frame({0, 0});
    tracker.process(first);
    tracker.addPoint(Point2D(160, 120));
    // Far outside the picture: the library marks it lost.
    tracker.addPoint(Point2D(-500, -500));
    Image second = moving.frame({1, 0});
    tracker.process(second);
    ASSERT_EQ(tracker.getStatus(), (std::vector<unsigned char>{1, 0}));
    const std::vector<cv::Point2f> before = tracker.getPoints();

    const MovingTexture larger(MovingTexture::texture(800, 600, 5), cv::Size(640, 480), 60);
    Image big = larger.frame({0, 0});
    tracker.process(big);
    // Exact equality is right here, because a restart does not search and so must not touch the
    // coordinates or the lost mark.
    EXPECT_EQ(tracker.getPoints(), before);
    EXPECT_EQ(tracker.getStatus(), (std::vector<unsigned char>{1, 0}));
    EXPECT_FALSE(tracker.isPyramidReady());
    EXPECT_EQ(tracker.getLastRegion(), cv::Rect(0, 0, 640, 480));
    EXPECT_EQ(maxDifference(tracker.getPreviousGrey().view(), grey(big)), 0.0);

    // The restart costs one step: this frame has the size of the stored one and is searched again.
    Image next = larger.frame({0, 0});
    tracker.process(next);
    EXPECT_TRUE(tracker.isPyramidReady());
}

TEST_F(TrackerTest, AnotherRegionOfInterestRestarts) {
    Image first = moving.frame({0, 0});
    tracker.process(first);
    tracker.addPoint(Point2D(60, 60));
    Image second = moving.frame({1, 1});
    second.setROI(cv::Rect(20, 10, 200, 150));
    tracker.process(second);
    // The frame moved by (1, 1), but the new region restarts the tracker, so the point stays.
    EXPECT_EQ(tracker.getPoints()[0], cv::Point2f(60, 60));
    EXPECT_EQ(tracker.getLastRegion(), cv::Rect(20, 10, 200, 150));
    EXPECT_EQ(maxDifference(tracker.getPreviousGrey().view(), grey(second)), 0.0);

    // Points are in the coordinates of the region.
    Image third = moving.frame({2, 2});
    third.setROI(cv::Rect(20, 10, 200, 150));
    tracker.process(third);
    // Only the shift from the second to the third frame counts: (2, 2) - (1, 1) moves the point
    // from (60, 60) to (61, 61).
    EXPECT_LT(cv::norm(tracker.getPoints()[0] - cv::Point2f(61, 61)), 0.05);
}

TEST_F(TrackerTest, AFrameWithoutPixelsDropsTheStoredFrame) {
    Image first = moving.frame({0, 0});
    tracker.process(first);
    tracker.addPoint(Point2D(100, 100));
    Image none;
    tracker.process(none);
    EXPECT_FALSE(tracker.getPreviousGrey().hasData());
    EXPECT_EQ(tracker.getLastRegion(), cv::Rect());
    EXPECT_EQ(tracker.getPoints()[0], cv::Point2f(100, 100));

    // Without a stored frame the next step restarts, and the one after searches.
    Image second = moving.frame({1, 0});
    tracker.process(second);
    EXPECT_EQ(tracker.getPoints()[0], cv::Point2f(100, 100));
    EXPECT_FALSE(tracker.isPyramidReady());
    Image third = moving.frame({2, 0});
    tracker.process(third);
    // The move from the first to the second frame is lost with the stored frame; the one from
    // shift 1 to shift 2 gives 101.
    EXPECT_LT(cv::norm(tracker.getPoints()[0] - cv::Point2f(101, 100)), 0.05);
}

TEST_F(TrackerTest, ALostPointIsSearchedAgainAndFoundWhenTheTextureReturns) {
    const cv::Mat flatPicture(240, 320, CV_8UC3, cv::Scalar(90, 90, 90));
    Image flat(flatPicture.clone());
    tracker.process(flat);
    tracker.addPoint(Point2D(150.5, 110.25));
    Image stillFlat(flatPicture.clone());
    tracker.process(stillFlat);
    EXPECT_EQ(tracker.getStatus()[0], 0);
    EXPECT_TRUE(tracker.foundPoints().empty());
    // A lost point keeps its last place, from which later steps search it again.
    EXPECT_EQ(tracker.getPoints()[0], cv::Point2f(150.5f, 110.25f));

    Image textured = moving.frame({0, 0});
    tracker.process(textured);
    // The stored frame was still the flat one, which has no texture to match at the point, so it
    // is found one step later.
    EXPECT_EQ(tracker.getStatus()[0], 0);
    Image moved = moving.frame({1.5, -1});
    tracker.process(moved);
    EXPECT_EQ(tracker.getStatus()[0], 1);
    EXPECT_LT(cv::norm(tracker.getPoints()[0] - cv::Point2f(152, 109.25f)), 0.05);
}

TEST_F(TrackerTest, APictureGoingFlatLosesEveryPoint) {
    Image first = moving.frame({0, 0});
    tracker.process(first);
    addGrid();
    // Searched from a textured frame into a flat one, the library alone reports points found.
    Image flat(cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(90)));
    tracker.process(flat);
    EXPECT_EQ(tracker.getStatus(), std::vector<unsigned char>(tracker.getPoints().size(), 0));
    EXPECT_TRUE(tracker.foundPoints().empty());
}

TEST_F(TrackerTest, OnlyPointsWhoseNewPlaceHasNoTextureAreLost) {
    Image first = moving.frame({0, 0});
    tracker.process(first);
    tracker.addPoint(Point2D(60, 120));
    tracker.addPoint(Point2D(260, 120));
    Image second = moving.frame({1, 0.5});
    // Only the new frame is painted, in columns 0 to 159. The first point goes from textured
    // ground to about (61, 120.5) in the flat part, while the second lands near x = 261, with its
    // 24-pixel window clear of the paint.
    second.get()(cv::Rect(0, 0, 160, 240)).setTo(cv::Scalar::all(70));
    tracker.process(second);
    EXPECT_EQ(tracker.getStatus(), (std::vector<unsigned char>{0, 1}));
    EXPECT_LT(cv::norm(tracker.getPoints()[1] - cv::Point2f(261, 120.5f)), 0.05);
}

TEST_F(TrackerTest, OnlyFoundPointsAreListedWithTheirIndices) {
    Image first = moving.frame({0, 0});
    tracker.process(first);
    // Two of the points lie far outside the 320 x 240 frame and get lost, so the found ones have
    // gaps between their indices.
    tracker.addPoint(Point2D(-900, 50));
    tracker.addPoint(Point2D(100, 100));
    tracker.addPoint(Point2D(5000, 5000));
    tracker.addPoint(Point2D(200, 150));
    Image second = moving.frame({0.5, 0});
    tracker.process(second);
    std::vector<std::size_t> indices;
    for (const Tracker::FoundPoint found : tracker.foundPoints()) {
        indices.push_back(found.index);
        // The index counts in the full list, lost points included, so it can be used on
        // getPoints() directly.
        EXPECT_EQ(found.position, tracker.getPoints()[found.index]);
    }
    EXPECT_EQ(indices, (std::vector<std::size_t>{1, 3}));
}

// Window sizes the library refuses (below 3) and changes of window or level between steps,
// which the stored pyramid was not built for.
struct Settings {
    unsigned window;
    unsigned level;
    double tolerance; // a 3-pixel window is much less precise than a wide one
};

std::ostream& operator<<(std::ostream& out, const Settings& settings) {
    return out << "window " << settings.window << ", level " << settings.level;
}

class TrackerSettings : public testing::TestWithParam<Settings> {};

TEST_P(TrackerSettings, ChangedBetweenStepsStillFollowTheShift) {
    Tracker tracker(24, 3, defaultCriteria());
    const MovingTexture moving(MovingTexture::texture(400, 320, 11), cv::Size(320, 240), 40);
    Image first = moving.frame({0, 0});
    tracker.process(first);
    tracker.addPoint(Point2D(160, 120));
    Image second = moving.frame({0.5, 0.5});
    tracker.process(second);
    // Only with a stored pyramid does the change of settings below meet one built for window 24
    // and level 3.
    ASSERT_TRUE(tracker.isPyramidReady());
    tracker.setSearchWinSize(GetParam().window);
    tracker.setMaxPyramidLevel(GetParam().level);
    Image third = moving.frame({1, 1});
    tracker.process(third);
    EXPECT_EQ(tracker.getStatus()[0], 1);
    EXPECT_LT(cv::norm(tracker.getPoints()[0] - cv::Point2f(161, 121)), GetParam().tolerance);
}

// Windows go from 0, below the library's lower limit of 3, to 255, which is more than the frame
// height of 240; the levels 0 and 255 lie on either side of the usual 3.
INSTANTIATE_TEST_SUITE_P(Windows, TrackerSettings,
                         testing::Values(Settings{0, 3, 0.25}, Settings{1, 3, 0.25},
                                         Settings{2, 3, 0.25}, Settings{40, 3, 0.05},
                                         Settings{24, 0, 0.05}, Settings{24, 255, 0.05},
                                         Settings{255, 3, 0.05}));

// Frames are converted to grey by their number of channels.
struct Layout {
    int channels;
    int code; // conversion to grey, or -1 for a copy
};

std::ostream& operator<<(std::ostream& out, const Layout& layout) {
    return out << layout.channels << " channels";
}

class TrackerLayouts : public testing::TestWithParam<Layout> {};

TEST_P(TrackerLayouts, FramesAreConvertedToGreyByTheirChannels) {
    const cv::Mat colour = MovingTexture::texture(64, 48, 13);
    cv::Mat picture;
    if (GetParam().channels == 1)
        cv::cvtColor(colour, picture, cv::COLOR_BGR2GRAY);
    else if (GetParam().channels == 4)
        cv::cvtColor(colour, picture, cv::COLOR_BGR2BGRA);
    else
        picture = colour;
    cv::Mat expected;
    if (GetParam().code < 0)
        expected = picture.clone();
    else
        cv::cvtColor(picture, expected, GetParam().code);

    Tracker tracker(24, 3, defaultCriteria());
    Image frame(picture);
    tracker.process(frame);
    EXPECT_EQ(maxDifference(tracker.getPreviousGrey().view(), expected), 0.0);
    // The flow step converts the same way.
    tracker.addPoint(Point2D(30, 20));
    Image again(picture.clone());
    tracker.process(again);
    EXPECT_TRUE(tracker.isPyramidReady());
    // 64 and 48 are even, so the region for the search is the whole picture.
    EXPECT_EQ(maxDifference(tracker.getPreviousGrey().view(), expected(cv::Rect(0, 0, 64, 48))),
              0.0);
    // The same picture twice means no movement, hence a much tighter limit than in the shift
    // tests.
    EXPECT_LT(cv::norm(tracker.getPoints()[0] - cv::Point2f(30, 20)), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Channels, TrackerLayouts,
                         testing::Values(Layout{1, -1}, Layout{3, cv::COLOR_BGR2GRAY},
                                         Layout{4, cv::COLOR_BGRA2GRAY}));

struct Refused {
    int type;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const Refused& refused) {
    return out << "type " << refused.type;
}

class TrackerRefusedLayouts : public testing::TestWithParam<Refused> {};

TEST_P(TrackerRefusedLayouts, OtherLayoutsAreRefusedAndChangeNothing) {
    Tracker tracker(24, 3, defaultCriteria());
    Image good(MovingTexture::texture(64, 48, 17));
    tracker.process(good);
    // A clone, because a plain cv::Mat copy shares its pixels and would change along with the
    // tracker's picture.
    const cv::Mat stored = tracker.getPreviousGrey().view().clone();
    tracker.addPoint(Point2D(30, 20));
    // The bad frame is tried first with a point, on the way that searches, then after clear() on
    // the way that only stores. Both must check the layout before they touch the stored frame or
    // the region.
    for (bool withPoints : {true, false}) {
        if (!withPoints)
            tracker.clear();
        Image bad(cv::Mat(48, 64, GetParam().type, cv::Scalar::all(3)));
        try {
            tracker.process(bad);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), GetParam().message);
        }
        EXPECT_EQ(maxDifference(tracker.getPreviousGrey().view(), stored), 0.0);
        EXPECT_EQ(tracker.getLastRegion(), cv::Rect(0, 0, 64, 48));
    }
}

// The first layout fails by its channel count; the other two have accepted counts, 3 and 1, and
// fail by depth alone.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TrackerRefusedLayouts,
    testing::Values(Refused{CV_8UC2, "Tracker::process - Unsupported number of channels"},
                    Refused{CV_16UC3, "Tracker::process - Unsupported depth"},
                    Refused{CV_32FC1, "Tracker::process - Unsupported depth"}));

TEST_F(TrackerTest, PersistentFormHoldsTheSettingsInOrder) {
    Tracker stored(17, 5, TermCriteria(2, 30, 0.125));
    // The point must not show up in the saved form, whose children are listed in full below.
    stored.addPoint(Point2D(1, 2));
    const auto tree =
        archive_testing::parseXml(archive_testing::save(Kind::Xml, "Tracker", stored));
    const auto& item = tree.get_child("boost_serialization.Tracker");
    EXPECT_EQ(
        archive_testing::childNames(item),
        (std::vector<std::string>{"Process", "SearchWinSize", "MaxPyramidLevel", "TermCriteria"}));
    EXPECT_EQ(item.get<std::string>("Process.Name"), "Tracker");
    EXPECT_EQ(item.get<unsigned>("SearchWinSize"), 17u);
    EXPECT_EQ(item.get<unsigned>("MaxPyramidLevel"), 5u);
    EXPECT_EQ(item.get<int>("TermCriteria.Type"), 2);
}

class TrackerRoundTrip : public testing::TestWithParam<Kind> {};

TEST_P(TrackerRoundTrip, ALoadedTrackerHasTheSettingsAndStartsEmpty) {
    Tracker stored(31, 6, TermCriteria(1, 45, 0.0625));
    stored.addPoint(Point2D(1, 2));
    Tracker loaded(24, 3, defaultCriteria());
    // loaded gets a frame and a point first, so that the empty lists and the missing frame
    // afterwards are the work of loading.
    Image frame(MovingTexture::texture(64, 48, 19));
    loaded.process(frame);
    loaded.addPoint(Point2D(5, 5));
    archive_testing::roundTrip(GetParam(), "Tracker", stored, loaded);
    EXPECT_EQ(loaded.getName(), "Tracker");
    EXPECT_EQ(loaded.getSearchWinSize(), 31u);
    EXPECT_EQ(loaded.getMaxPyramidLevel(), 6u);
    EXPECT_EQ(loaded.getTermCriteria().getType(), 1);
    EXPECT_EQ(loaded.getTermCriteria().getMaxIterations(), 45);
    EXPECT_EQ(loaded.getTermCriteria().getEpsilon(), 0.0625);
    EXPECT_TRUE(loaded.getPoints().empty());
    EXPECT_TRUE(loaded.getStatus().empty());
    EXPECT_FALSE(loaded.getPreviousGrey().hasData());
    EXPECT_FALSE(loaded.isPyramidReady());
}

INSTANTIATE_TEST_SUITE_P(Kinds, TrackerRoundTrip, testing::ValuesIn(archive_testing::allKinds),
                         archive_testing::kindName);

} // namespace
