#include "MovingTexture.h"
#include "geometry/Point2D.h"
#include "process/filters/Preparation.h"
#include "process/tracking/KeyFrame.h"
#include "process/tracking/Tracker.h"
#include "process/tracking/Tracking.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <iostream>
#include <vector>

// Replaces the allocation functions, so it comes after every header that declares them.
#include "AllocationCounter.h"

namespace {

constexpr int frameCount = 12;
// From this frame on the work areas have their size.
constexpr int steadyFrom = 3;

class TrackingAlloc : public testing::Test {
protected:
    TrackingAlloc() {
        // The library's worker threads allocate as they happen to wake up; run on one thread,
        // its calls allocate the same for the same work, so that its share can be told apart.
        cv::setNumThreads(1);
        const MovingTexture moving(MovingTexture::texture(800, 600, 3), cv::Size(640, 480), 60);
        for (int k = 0; k < frameCount; ++k)
            frames.push_back(moving.frame(cv::Point2d(0.3, 0.2) * k));
        cluster.assign(121, cv::Point2f(320, 240));
        librarySteps = libraryShare(cluster);
        severalSteps = libraryShare(std::vector<cv::Point2f>(3 * cluster.size(), cluster[0]));
    }

    // What the library calls of one step allocate by themselves, with every output kept from
    // step to step: the grey conversion, one pyramid, the search and the texture test.
    std::vector<long> libraryShare(const std::vector<cv::Point2f>& points) const {
        const cv::Size window(24, 24);
        cv::Mat previous, current;
        cv::cvtColor(frames[0].view(), previous, cv::COLOR_BGR2GRAY);
        std::vector<cv::Mat> previousPyramid, currentPyramid;
        cv::buildOpticalFlowPyramid(previous, previousPyramid, window, 3, true,
                                    cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT, false);
        std::vector<cv::Point2f> next, checked;
        std::vector<unsigned char> status, checkedStatus;
        std::vector<long> counts{0};
        for (int k = 1; k < frameCount; ++k) {
            AllocationCount count;
            cv::cvtColor(frames[k].view(), current, cv::COLOR_BGR2GRAY);
            cv::buildOpticalFlowPyramid(current, currentPyramid, window, 3, true,
                                        cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT, false);
            cv::calcOpticalFlowPyrLK(previousPyramid, currentPyramid, points, next, status,
                                     cv::noArray(), window, 3, cv::TermCriteria(3, 20, 0.03));
            cv::calcOpticalFlowPyrLK(currentPyramid, previousPyramid, next, checked, checkedStatus,
                                     cv::noArray(), window, 0,
                                     cv::TermCriteria(cv::TermCriteria::COUNT, 1, 0.0));
            counts.push_back(count.value());
            std::swap(previousPyramid, currentPyramid);
        }
        return counts;
    }

    // What the library's search against a key frame allocates by itself: level 0 of the first
    // frame's pyramid against a later frame's pyramid, the key frame's grid of points.
    long keySearchShare() const {
        const cv::Size window(24, 24);
        std::vector<cv::Mat> keyPyramid, pyramid;
        cv::Mat grey;
        cv::cvtColor(frames[0].view(), grey, cv::COLOR_BGR2GRAY);
        cv::buildOpticalFlowPyramid(grey, keyPyramid, window, 3, true, cv::BORDER_REFLECT_101,
                                    cv::BORDER_CONSTANT, false);
        cv::cvtColor(frames[1].view(), grey, cv::COLOR_BGR2GRAY);
        cv::buildOpticalFlowPyramid(grey, pyramid, window, 3, true, cv::BORDER_REFLECT_101,
                                    cv::BORDER_CONSTANT, false);
        const std::vector<cv::Mat> key{keyPyramid[0], keyPyramid[1]};
        const std::vector<cv::Point2f> grid(KeyFrame::gridSide * KeyFrame::gridSide,
                                            cv::Point2f(320, 240));
        std::vector<cv::Point2f> found(grid);
        std::vector<unsigned char> status(grid.size());
        long share = 0;
        for (int k = 0; k < 2; ++k) {
            AllocationCount count;
            cv::calcOpticalFlowPyrLK(key, pyramid, grid, found, status, cv::noArray(), window, 0,
                                     cv::TermCriteria(3, 30, 0.001), cv::OPTFLOW_USE_INITIAL_FLOW);
            share = count.value();
        }
        return share;
    }

    static void removeFilters(Tracking& tracking) {
        Preparation& preparation = dynamic_cast<Preparation&>(*tracking.getNext());
        for (int slot = 0; slot < Preparation::slots; ++slot)
            preparation.selectFilter(slot, "No Filter");
    }

    ~TrackingAlloc() override { cv::setNumThreads(-1); }

    std::vector<Image> frames;
    std::vector<cv::Point2f> cluster;
    std::vector<long> librarySteps;
    // The same for the clusters of three points in one search.
    std::vector<long> severalSteps;
};

TEST_F(TrackingAlloc, ATrackerStepAllocatesOnlyWhatTheLibraryCallsDo) {
    Tracker tracker(24, 3, TermCriteria(3, 20, 0.03));
    Image first(frames[0]);
    tracker.process(first);
    for (const cv::Point2f& point : cluster)
        tracker.addPoint(Point2D(point));
    for (int k = 1; k < frameCount; ++k) {
        Image frame(frames[k]);
        AllocationCount count;
        tracker.process(frame);
        const long allocations = count.value();
        if (k >= steadyFrom) {
            EXPECT_EQ(allocations, librarySteps[k]) << "frame " << k;
        }
    }
    std::cout << "library calls of a step: " << librarySteps.back() << " allocations\n";
}

// The affine key frame match allocates nothing; the match by translation adds the library's
// search against the key frame.
TEST_F(TrackingAlloc, TrackingAddsNoAllocationToTheTrackerStep) {
    for (bool affine : {true, false})
        for (bool filters : {false, true}) {
            const long keySearch = affine ? 0 : keySearchShare();
            Tracking tracking;
            tracking.setAffineKeyFrameMatch(affine);
            if (!filters)
                removeFilters(tracking);
            Image first(frames[0]);
            tracking.process(first);
            tracking.setPoint(Point2D(320, 240));
            long last = 0;
            for (int k = 1; k < frameCount; ++k) {
                Image frame(frames[k]);
                AllocationCount count;
                tracking.process(frame);
                last = count.value();
                if (!filters && k >= steadyFrom) {
                    EXPECT_EQ(last, librarySteps[k] + keySearch) << "frame " << k;
                }
            }
            std::cout << (filters ? "with" : "without") << " the default filters: " << last
                      << " allocations per frame, " << keySearch
                      << " of them the key-frame search\n";
        }
}

// Each point adds its own key-frame search and nothing else; the points share one tracker step.
TEST_F(TrackingAlloc, SeveralPointsAddOnlyTheirKeyFrameSearches) {
    for (bool affine : {true, false}) {
        const long keySearch = affine ? 0 : keySearchShare();
        Tracking tracking;
        tracking.setAffineKeyFrameMatch(affine);
        removeFilters(tracking);
        Image first(frames[0]);
        tracking.process(first);
        tracking.setPoint(Point2D(320, 240));
        tracking.addPoint(Point2D(200, 160));
        tracking.addPoint(Point2D(440, 300));
        std::vector<FollowedPoint> points;
        points.reserve(PointSource::maxPoints);
        for (int k = 1; k < frameCount; ++k) {
            Image frame(frames[k]);
            AllocationCount count;
            tracking.process(frame);
            tracking.getPoints(points);
            const long allocations = count.value();
            if (k >= steadyFrom) {
                EXPECT_EQ(allocations, severalSteps[k] + 3 * keySearch) << "frame " << k;
            }
        }
        EXPECT_EQ(points.size(), 3u);
    }
}

} // namespace
