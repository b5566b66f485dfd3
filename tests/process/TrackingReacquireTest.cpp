#include "process/tracking/AffineMatch.h"
#include "process/tracking/Tracking.h"

#include "MessageCapture.h"
#include "MovingTexture.h"
#include "process/filters/Preparation.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The texture turned by degrees (counter-clockwise as shown) and grown by scale about centre,
// and where that takes a point.
struct Look {
    double degrees;
    double scale;
};

cv::Matx23d lookMatrix(cv::Point2f centre, const Look& look) {
    return cv::getRotationMatrix2D(centre, look.degrees, look.scale);
}

cv::Mat looked(const cv::Mat& source, cv::Point2f centre, const Look& look) {
    cv::Mat picture;
    cv::warpAffine(source, picture, lookMatrix(centre, look), source.size(), cv::INTER_LANCZOS4,
                   cv::BORDER_REFLECT_101);
    return picture;
}

cv::Point2d taken(cv::Point2f centre, const Look& look, cv::Point2d p) {
    const cv::Matx23d m = lookMatrix(centre, look);
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

cv::Mat grey(const cv::Mat& picture) {
    cv::Mat result;
    cv::cvtColor(picture, result, cv::COLOR_BGR2GRAY);
    return result;
}

// The affine match finds the exact warp of a turned and grown texture from a start a little off
// in place and with no turn: the point, the turn and the scale.
TEST(AffineMatch, FindsTheWarpOfATurnedAndGrownTexture) {
    const cv::Mat source = MovingTexture::texture(320, 320, 41);
    const cv::Point2f centre(160, 160);
    const cv::Point2d key(171.3, 152.6);
    const cv::Mat keyGrey = grey(source);
    const Look looks[] = {{0.0, 1.0},  {3.0, 1.0},  {-5.0, 1.0},
                          {0.0, 1.06}, {4.0, 0.95}, {-2.5, 1.04}};
    for (const Look& look : looks) {
        SCOPED_TRACE(std::to_string(look.degrees) + " degrees, scale " +
                     std::to_string(look.scale));
        AffineMatch match;
        // Part of the frame from (20, 10) on, to see the origin counted.
        const cv::Point origin(20, 10);
        match.take(keyGrey(cv::Rect(origin, cv::Size(280, 300))), origin, cv::Point2f(key), 45);
        ASSERT_TRUE(match.isSet());
        const cv::Mat frame = grey(looked(source, centre, look));
        const cv::Point2d truth = taken(centre, look, key);
        AffineMatch::Warp warp;
        warp.point = truth + cv::Point2d(0.6, -0.4);
        double score = 0.0;
        double coverage = 0.0;
        ASSERT_TRUE(match.align(frame(cv::Rect(origin, cv::Size(280, 300))), origin, warp, score,
                                coverage));
        EXPECT_NEAR(warp.point.x, truth.x, 0.02);
        EXPECT_NEAR(warp.point.y, truth.y, 0.02);
        EXPECT_NEAR(warp.rotation(), look.degrees, 0.02);
        EXPECT_NEAR(warp.scale(), look.scale, 0.001);
        EXPECT_GT(score, 0.99);
        EXPECT_GT(coverage, 0.99);
    }
}

// A flat bar over a third of the picture: the pixels it covers are left out, so the warp is
// still found, and the coverage and the match tell of the cover.
TEST(AffineMatch, LeavesOutWhatCoversPartOfThePicture) {
    const cv::Mat source = grey(MovingTexture::texture(320, 320, 43));
    const cv::Point2d key(160.4, 150.7);
    AffineMatch match;
    match.take(source, cv::Point(), cv::Point2f(key), 45);
    const Look look{2.0, 1.02};
    cv::Mat frame = grey(looked(MovingTexture::texture(320, 320, 43), {150, 150}, look));
    const cv::Point2d truth = taken({150, 150}, look, key);
    cv::rectangle(frame, cv::Rect(cvRound(truth.x) + 7, 0, 15, 320), cv::Scalar(128), cv::FILLED);
    AffineMatch::Warp warp;
    warp.linear = cv::Matx22d(1.0, 0.03, -0.03, 1.0);
    warp.point = truth + cv::Point2d(-0.3, 0.5);
    double score = 0.0;
    double coverage = 0.0;
    ASSERT_TRUE(match.align(frame, cv::Point(), warp, score, coverage));
    EXPECT_NEAR(warp.point.x, truth.x, 0.05);
    EXPECT_NEAR(warp.point.y, truth.y, 0.05);
    EXPECT_GT(coverage, 0.6);
    EXPECT_LT(coverage, 0.9);
    EXPECT_LT(score, 0.9);
}

// A flat picture has no warp to find.
TEST(AffineMatch, AFlatPictureIsNotTaken) {
    AffineMatch match;
    match.take(cv::Mat(100, 100, CV_8U, cv::Scalar(90)), cv::Point(), cv::Point2f(50, 50), 25);
    EXPECT_FALSE(match.isSet());
    AffineMatch::Warp warp;
    double score = 1.0;
    double coverage = 1.0;
    EXPECT_FALSE(
        match.align(cv::Mat(100, 100, CV_8U, cv::Scalar(90)), cv::Point(), warp, score, coverage));
    EXPECT_EQ(score, 0.0);
    EXPECT_EQ(coverage, 0.0);
}

void removeFilters(Tracking& tracking) {
    Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
    for (int slot = 0; slot < Preparation::slots; ++slot)
        preparation.selectFilter(slot, "No Filter");
}

// A scene that turns by 0.4 degrees a frame, or grows by 0.25 % a frame, about a centre off the
// point: the affine match keeps its key frame, holds the point on the truth and reports the
// turn and the growth; by translation alone the key frame is renewed.
TEST(TrackingAffine, ATurningOrGrowingSceneKeepsItsKeyFrame) {
    const cv::Mat source = MovingTexture::texture(480, 480, 37);
    const cv::Point2f centre(240, 240);
    const cv::Point2d origin(280.25, 250.5);
    for (const Look step : {Look{0.4, 1.0}, Look{0.0, 1.0025}}) {
        SCOPED_TRACE(step.degrees);
        for (bool affine : {true, false}) {
            Tracking tracking;
            removeFilters(tracking);
            tracking.setAffineKeyFrameMatch(affine);
            Image first(looked(source, centre, {0.0, 1.0}));
            tracking.process(first);
            tracking.setPoint(Point2D(origin.x, origin.y));
            int renewals = 0;
            double worst = 0.0;
            Look look{0.0, 1.0};
            for (int k = 0; k <= 100; ++k) {
                look = {step.degrees * k, std::pow(step.scale, k)};
                Image frame(looked(source, centre, look));
                tracking.process(frame);
                Point2D p;
                ASSERT_TRUE(tracking.getPoint(p)) << k;
                const cv::Point2d truth = taken(centre, look, origin);
                worst = std::max(worst, std::hypot(p.getX() - truth.x, p.getY() - truth.y));
                if (tracking.getQuality().renewed)
                    ++renewals;
            }
            double rotation = 0.0;
            double scale = 0.0;
            ASSERT_TRUE(tracking.getWarp(1, rotation, scale));
            if (affine) {
                EXPECT_EQ(renewals, 0);
                EXPECT_LT(worst, 0.05);
                EXPECT_NEAR(rotation, look.degrees, 0.05);
                EXPECT_NEAR(scale, look.scale, 0.002);
            } else {
                EXPECT_GT(renewals, 0);
                EXPECT_EQ(rotation, 0.0);
                EXPECT_EQ(scale, 1.0);
            }
            EXPECT_FALSE(tracking.getWarp(2, rotation, scale));
        }
    }
}

// Frames of a texture moving steadily, on which a flat patch may lie.
class Occlusion : public testing::Test {
protected:
    Occlusion() : moving(MovingTexture::texture(800, 600, 53), cv::Size(640, 480), 80) {}

    static constexpr double speed = 0.4;
    cv::Point2d truth(int k) const { return start + cv::Point2d(speed, 0.3 * speed) * k; }
    // Frame k with a flat patch of side 70 centred on at, unless covered is false.
    Image frame(int k, bool covered, cv::Point2d at) const {
        Image picture = moving.frame(cv::Point2d(speed, 0.3 * speed) * k);
        if (covered)
            cv::rectangle(picture.view(), cv::Rect(cvRound(at.x) - 35, cvRound(at.y) - 35, 70, 70),
                          cv::Scalar::all(128), cv::FILLED);
        return picture;
    }
    void pick() {
        removeFilters(tracking);
        Image first = frame(0, false, {});
        tracking.process(first);
        tracking.setPoint(Point2D(start.x, start.y));
    }

    const cv::Point2d start{300.3, 220.6};
    MovingTexture moving;
    Tracking tracking;
};

// The point, covered by a patch for 30 frames while the scene moves on, is found again as soon
// as the patch goes, on the truth, and the log says so; its key frame is the one of the pick.
TEST_F(Occlusion, APointIsFoundAgainAfterACover) {
    MessageCapture log;
    pick();
    int lostFrames = 0;
    for (int k = 1; k < 80; ++k) {
        const bool covered = k >= 10 && k < 40;
        Image picture = frame(k, covered, truth(k));
        tracking.process(picture);
        Point2D p;
        const bool found = tracking.getPoint(p);
        if (covered) {
            lostFrames += found ? 0 : 1;
            continue;
        }
        ASSERT_TRUE(found) << "frame " << k;
        EXPECT_NEAR(p.getX(), truth(k).x, k < 41 ? 0.2 : 0.05) << "frame " << k;
        EXPECT_NEAR(p.getY(), truth(k).y, k < 41 ? 0.2 : 0.05) << "frame " << k;
    }
    EXPECT_GE(lostFrames, 28);
    EXPECT_EQ(tracking.getQuality().keyFrame, 1u);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"The point was lost", "The point was found again"}));
}

// A patch that stays on the point brings nothing back from the rest of the texture; nor does a
// cover when re-acquisition is off.
TEST_F(Occlusion, APointThatNeverComesBackStaysLost) {
    for (bool reacquiring : {true, false}) {
        SCOPED_TRACE(reacquiring);
        MessageCapture log;
        tracking.setReacquiring(reacquiring);
        pick();
        for (int k = 1; k < 70; ++k) {
            // Without re-acquisition the patch goes after 30 frames: the point stays lost.
            const bool covered = k >= 10 && (reacquiring || k < 40);
            Image picture = frame(k, covered, truth(k));
            tracking.process(picture);
            Point2D p;
            if (k >= 12) {
                EXPECT_FALSE(tracking.getPoint(p)) << "frame " << k;
            }
        }
        EXPECT_EQ(log.messages(), std::vector<std::string>{"The point was lost"});
    }
}

// A grid of equal dots moves by one spacing while its point is covered: every dot looks like the
// point's, so the point stays lost or comes back on its own dot, never on a neighbour.
TEST(TrackingLookAlike, AGridOfEqualDotsBringsNoWrongPointBack) {
    constexpr int spacing = 16;
    const cv::Point2d start(320, 240);
    const auto frame = [&](double shift, bool covered) {
        cv::Mat picture(480, 640, CV_8UC3, cv::Scalar::all(60));
        for (int y = -spacing; y < 480 + spacing; y += spacing)
            for (int x = -spacing; x < 640 + spacing; x += spacing)
                cv::circle(picture, cv::Point(x + static_cast<int>(shift), y), 4,
                           cv::Scalar::all(200), cv::FILLED, cv::LINE_AA);
        cv::GaussianBlur(picture, picture, cv::Size(), 1.0);
        if (covered)
            cv::rectangle(picture, cv::Rect(280, 200, 80, 80), cv::Scalar::all(128), cv::FILLED);
        return Image(picture);
    };
    Tracking tracking;
    removeFilters(tracking);
    Image first = frame(0, false);
    tracking.process(first);
    tracking.setPoint(Point2D(start.x, start.y));
    // Whole-pixel shifts: one spacing over the 30 frames of the cover.
    for (int k = 1; k <= 60; ++k) {
        const int shift = std::min(spacing, std::max(0, (k - 10) * spacing / 30));
        Image picture = frame(shift, k >= 10 && k < 40);
        tracking.process(picture);
        Point2D p;
        if (tracking.getPoint(p) && k >= 40) {
            EXPECT_NEAR(p.getX(), start.x + shift, 0.5) << "frame " << k;
            EXPECT_NEAR(p.getY(), start.y, 0.5) << "frame " << k;
        }
        if (k >= 12 && k < 40) {
            EXPECT_FALSE(tracking.getPoint(p)) << "frame " << k;
        }
    }
}

// Several points: only the covered one is lost and found again, under its own name.
TEST_F(Occlusion, SeveralPointsNameThePointFoundAgain) {
    MessageCapture log;
    pick();
    const cv::Point2d other(150.5, 300.5);
    tracking.addPoint(Point2D(other.x, other.y));
    for (int k = 1; k < 50; ++k) {
        Image picture = frame(k, k >= 10 && k < 40, truth(k));
        tracking.process(picture);
    }
    std::vector<FollowedPoint> points;
    tracking.getPoints(points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FALSE(points[0].lost);
    EXPECT_FALSE(points[1].lost);
    EXPECT_NEAR(points[0].position.getX(), truth(49).x, 0.05);
    EXPECT_GT(points[0].match, 0.9);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"The point P1 was lost", "The point P1 was found again"}));
}

// Every point carries its match score of the frame while it is refined against a key frame, and
// NaN without refinement.
TEST_F(Occlusion, ThePointsCarryTheirMatchScore) {
    pick();
    Tracking stepped;
    stepped.setKeyFrameRefined(false);
    Image first = frame(0, false, {});
    stepped.process(first);
    stepped.setPoint(Point2D(start.x, start.y));
    for (int k = 1; k <= 5; ++k) {
        Image a = frame(k, false, {});
        Image b = frame(k, false, {});
        tracking.process(a);
        stepped.process(b);
    }
    std::vector<FollowedPoint> points;
    tracking.getPoints(points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].match, tracking.getQuality().match);
    EXPECT_GT(points[0].match, 0.99);
    stepped.getPoints(points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_TRUE(std::isnan(points[0].match));
}

} // namespace
