#include "process/tracking/Tracking.h"

#include "MovingTexture.h"
#include "process/filters/Dilate.h"
#include "process/filters/Preparation.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// A path of a followed point through a large frame, and a pick made again part way.
struct CropCase {
    const char* name;
    cv::Size frame;
    cv::Point2d start;
    cv::Point2d velocity; // pixels per frame
    int frames;
    bool filters;
    // The frame at which the point is picked again at pickAgain (0: never), as a click does:
    // the frame is processed again after the pick.
    int pickFrame;
    cv::Point2d pickAgain;
    // With a radius, the scene moves along a circle of that radius instead, the point covering
    // the length of velocity in every frame; blur is the texture's smoothing.
    double radius = 0.0;
    double blur = 2.0;
};

// How far the scene has moved at frame k.
cv::Point2d offsetAt(const CropCase& c, int k) {
    if (c.radius <= 0.0)
        return c.velocity * k;
    const double turned = k * cv::norm(c.velocity) / c.radius;
    return c.radius * cv::Point2d(std::cos(turned) - 1.0, std::sin(turned));
}

std::ostream& operator<<(std::ostream& out, const CropCase& c) {
    return out << c.name;
}

// The followed point in every frame and the crops the tracker used.
struct FollowedPath {
    std::vector<cv::Point2d> points;
    std::vector<bool> found;
    std::set<std::vector<int>> crops;
    // Whether a frame's crop was the whole frame, after one that was a part of it.
    bool switchedToTheWholeFrame = false;
    // The share of the frame that the crop of the last frame covers.
    double lastCropShare = 0.0;
    // Whether the chain read the last frame within a corner far from the point.
    bool farCornerRead = false;
};

// How the frames are prepared: as the case says, or with the filters set for a test of the
// preparation of the tracker's part alone (threshold, then erosion and dilation of 1 and 2
// iterations: a reach of 3 pixels) on the whole frame or on that part. Frames prepared in part
// are handed over as a host does that copies only the part the chain reads (Tracking::partRead)
// into a picture of its own: white at first, then holding what earlier frames left.
enum class Preparing { AsTheCaseSays, WholeFrame, TrackersPart };

FollowedPath follow(const CropCase& c, bool cropped,
                    Preparing preparing = Preparing::AsTheCaseSays) {
    const int margin = 64;
    const MovingTexture moving(
        MovingTexture::texture(c.frame.width + 2 * margin, c.frame.height + 2 * margin, 41, c.blur),
        c.frame, margin);
    Tracking tracking;
    tracking.getTracker().setCropped(cropped);
    Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
    if (preparing != Preparing::AsTheCaseSays) {
        EXPECT_TRUE(preparation.selectFilter(1, "Dilate"));
        EXPECT_TRUE(preparation.selectFilter(2, "Erode"));
        dynamic_cast<Dilate&>(preparation.getFilter(1)).iterations = 2;
        tracking.setWholeFramePrepared(preparing == Preparing::WholeFrame);
    } else if (!c.filters) {
        for (int slot = 0; slot < Preparation::slots; ++slot)
            EXPECT_TRUE(preparation.selectFilter(slot, "No Filter"));
    }
    // The corner of the frame opposite the point's last pick.
    const cv::Point2d picked = c.pickFrame > 0 ? c.pickAgain : c.start;
    const cv::Rect corner(picked.x < c.frame.width / 2 ? c.frame.width - 32 : 0,
                          picked.y < c.frame.height / 2 ? c.frame.height - 32 : 0, 32, 32);
    FollowedPath run;
    Image work;
    bool partBefore = false;
    const auto step = [&](Image frame) {
        const cv::Rect read = tracking.partRead(frame);
        run.farCornerRead = (read & corner).area() > 0;
        if (preparing == Preparing::TrackersPart) {
            if (!work.hasData()) {
                Image(frame).swap(work);
                work.get().setTo(cv::Scalar::all(255));
            }
            work.copyFrom(frame, read);
            tracking.process(work);
        } else {
            tracking.process(frame);
        }
        Point2D p;
        run.found.push_back(tracking.getPoint(p));
        run.points.emplace_back(p.getX(), p.getY());
        const cv::Rect crop = tracking.getTracker().getCrop();
        const bool wholeCrop = crop.size() == cv::Size(c.frame.width & ~1, c.frame.height & ~1);
        run.switchedToTheWholeFrame |= wholeCrop && partBefore;
        partBefore = !wholeCrop;
        run.crops.insert({crop.x, crop.y, crop.width, crop.height});
        run.lastCropShare = static_cast<double>(crop.area()) / c.frame.area();
    };
    step(moving.frame({0, 0}));
    tracking.setPoint(Point2D(c.start.x, c.start.y));
    for (int k = 0; k < c.frames; ++k) {
        // The scene, and the point with it, moves by velocity in every frame.
        const cv::Point2d offset = offsetAt(c, k);
        step(moving.frame(offset));
        if (k == c.pickFrame && c.pickFrame > 0) {
            tracking.setPoint(Point2D(c.pickAgain.x, c.pickAgain.y));
            step(moving.frame(offset));
        }
    }
    return run;
}

class TrackingCrop : public testing::TestWithParam<CropCase> {};

// The tracker on a crop around the cluster follows the point exactly as on the whole frame:
// through the middle with the crop moving, up to the frame's edges, at speed, and after a pick
// elsewhere. And the crop is a small part of the frame that moves with the point.
TEST_P(TrackingCrop, FollowsThePointAsTheWholeFrameDoes) {
    const CropCase& c = GetParam();
    const FollowedPath whole = follow(c, false);
    const FollowedPath part = follow(c, true);
    ASSERT_EQ(whole.points.size(), part.points.size());
    double largest = 0.0;
    for (std::size_t k = 0; k < whole.points.size(); ++k) {
        ASSERT_EQ(whole.found[k], part.found[k]) << "frame " << k;
        const double gap = cv::norm(whole.points[k] - part.points[k]);
        largest = std::max(largest, gap);
        // The runs differ only by rounding: the cropped one holds the points relative to the
        // crop, in finer steps of single precision.
        EXPECT_LE(gap, 0.002) << "frame " << k;
    }
    EXPECT_TRUE(part.found.back());
    std::cout << c.name << ": largest gap " << largest << " px, " << part.crops.size()
              << " crops, the last " << part.lastCropShare << " of the frame\n";
    // The whole-frame run keeps the whole frame; the cropped one a smaller part that moves.
    EXPECT_EQ(whole.crops.size(), 1u);
    EXPECT_GE(part.crops.size(), 2u);
    EXPECT_LT(part.lastCropShare, 0.4);
}

// Preparing only the part of the frame that the tracker reads gives the very points of the
// prepared whole frame, on every path, and the rest of the frame is never read.
TEST_P(TrackingCrop, PreparingOnlyTheTrackersPartFollowsThePointExactly) {
    const CropCase& c = GetParam();
    const FollowedPath whole = follow(c, true, Preparing::WholeFrame);
    const FollowedPath part = follow(c, true, Preparing::TrackersPart);
    ASSERT_EQ(whole.points.size(), part.points.size());
    for (std::size_t k = 0; k < whole.points.size(); ++k) {
        ASSERT_EQ(whole.found[k], part.found[k]) << "frame " << k;
        EXPECT_EQ(whole.points[k], part.points[k]) << "frame " << k;
    }
    EXPECT_EQ(whole.crops, part.crops);
    EXPECT_TRUE(part.found.back());
    EXPECT_TRUE(whole.farCornerRead);
    EXPECT_FALSE(part.farCornerRead);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TrackingCrop,
    testing::Values(
        CropCase{"AcrossTheMiddle", {1280, 720}, {400.3, 300.6}, {2.7, 1.9}, 50, false, 0, {}},
        CropCase{
            "AcrossTheMiddleFiltered", {1280, 720}, {600.5, 360.25}, {-2.3, 1.1}, 40, true, 0, {}},
        CropCase{"IntoTheTopLeftCorner", {1280, 720}, {60.4, 50.7}, {-0.9, -0.7}, 50, false, 0, {}},
        CropCase{"IntoTheBottomRightCorner",
                 {1281, 721},
                 {1160.2, 610.9},
                 {0.9, 0.9},
                 100,
                 false,
                 0,
                 {}},
        CropCase{"Fast", {1920, 1080}, {500.5, 500.5}, {15.0, 6.0}, 30, false, 0, {}},
        // Farther in a frame than the cluster's window, about the crop's room.
        CropCase{"AboutTheCropsRoomAFrame",
                 {1920, 1080},
                 {400.5, 300.5},
                 {28.0, 17.0},
                 30,
                 false,
                 0,
                 {}},
        CropCase{"PickedAgainFarAway",
                 {1280, 720},
                 {300.5, 200.5},
                 {1.0, 0.5},
                 60,
                 false,
                 20,
                 {1000.25, 550.75}}),
    [](const testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

class TrackingCropSwitch : public testing::TestWithParam<CropCase> {};

// On frames where the crop the tracker wants turns into the whole frame now and then (where it
// would cover more than two thirds of the frame), preparing only the tracker's part follows the
// point as preparing the whole frame does, in every frame, also where the path passes the same
// spot again and again.
TEST_P(TrackingCropSwitch, PreparingOnlyTheTrackersPartFollowsThePointAcrossTheSwitch) {
    const CropCase& c = GetParam();
    const FollowedPath whole = follow(c, true, Preparing::WholeFrame);
    const FollowedPath part = follow(c, true, Preparing::TrackersPart);
    ASSERT_EQ(whole.points.size(), part.points.size());
    for (std::size_t k = 0; k < whole.points.size(); ++k) {
        ASSERT_EQ(whole.found[k], part.found[k]) << "frame " << k;
        ASSERT_LE(cv::norm(whole.points[k] - part.points[k]), 1e-4) << "frame " << k;
    }
    EXPECT_TRUE(whole.switchedToTheWholeFrame);
    EXPECT_TRUE(part.found.back());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TrackingCropSwitch,
    testing::Values(
        CropCase{"Circle", {512, 512}, {296.3, 90.6}, {2.0, 0.0}, 130, false, 0, {}, 40.0},
        CropCase{"SlowDownwards", {512, 512}, {256.3, 60.6}, {0.1, 0.4}, 100, false, 0, {}},
        // A blurred texture whose point comes back to the same spot in each of four laps.
        CropCase{
            "BlurredCircle", {512, 512}, {276.4, 85.9}, {2.0, 0.0}, 252, false, 0, {}, 20.0, 6.0}),
    [](const testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

} // namespace
