/*
 * Follows one point through a sequence and gathers its error against the truth, either with a
 * plain single-point tracker or with two tracking chains fed the same frames. The constructor
 * builds one side or the other, and whether single is set decides the branch afterwards. Frames
 * must come in order from t = 0, where the chains get their point.
 */
#include "bench/Follower.h"

#include "bench/DefaultTracker.h"

#include "geometry/Point2D.h"
#include "process/filters/Preparation.h"
#include "process/tracking/Tracker.h"

#include <limits>
#include <stdexcept>

Follower::Follower(Kind kind, cv::Point2d start, cv::Size view) : start(start), last(start) {
    if (kind == Kind::SinglePoint || kind == Kind::SinglePointFineEpsilon ||
        kind == Kind::SinglePointAgainstTheFirstFrame) {
        single = std::make_unique<SinglePointTracker>(
            cv::Point2f(start),
            kind == Kind::SinglePointFineEpsilon ? DefaultTracker::fineEpsilon
                                                 : DefaultTracker::epsilon,
            kind == Kind::SinglePointAgainstTheFirstFrame
                ? SinglePointTracker::Search::AgainstTheFirstFrame
                : SinglePointTracker::Search::FromFrameToFrame);
        return;
    }
    // host gives the estimate that is scored; partHost, with the view's preparation switched off,
    // serves for comparison and for the crop count.
    host = std::make_unique<BenchHost>(view);
    partHost = std::make_unique<BenchHost>(view);
    partHost->setViewPrepared(false);
    const bool translation =
        kind == Kind::KeyFrameTranslation || kind == Kind::NoFilterKeyFrameTranslation;
    // Both chains get the same settings, so that a difference between their points comes from the
    // preparation alone.
    for (BenchHost* chain : {host.get(), partHost.get()}) {
        chain->getTracking().setKeyFrameRefined(kind == Kind::KeyFrame ||
                                                kind == Kind::NoFilterKeyFrame || translation);
        chain->getTracking().setAffineKeyFrameMatch(!translation);
        if (kind == Kind::NoFilter || kind == Kind::NoFilterFineEpsilon ||
            kind == Kind::NoFilterKeyFrame || kind == Kind::NoFilterKeyFrameTranslation)
            for (int slot = 0; slot < Preparation::slots; ++slot)
                if (!chain->getPreparation().selectFilter(slot, "No Filter"))
                    throw std::logic_error("Follower - no \"No Filter\" filter");
        if (kind == Kind::NoFilterFineEpsilon)
            chain->getTracking().getTracker().getTermCriteria().setEpsilon(
                DefaultTracker::fineEpsilon);
    }
}

void Follower::process(int t, const cv::Mat& frame, cv::Point2d truth) {
    cv::Point2d estimate = last;
    if (single) {
        single->process(frame);
        estimate = single->getPoint();
    } else {
        for (BenchHost* chain : {host.get(), partHost.get()}) {
            chain->showFrame(frame);
            chain->processImage();
            // As a click in the view on the first frame, which processes that frame again.
            if (t == 0)
                chain->setPoint(Point2D(start.x, start.y));
        }
        Point2D point;
        Point2D partPoint;
        const bool found = host->getTracking().getPoint(point);
        double difference = 0.0;
        // A point found by one chain only counts as infinite, which no later frame can exceed;
        // lost by both, the difference stays 0. The strict comparison below keeps the first frame
        // of the largest difference.
        if (found != partHost->getTracking().getPoint(partPoint))
            difference = std::numeric_limits<double>::infinity();
        else if (found)
            difference = point.distance(partPoint);
        if (difference > pathDifference) {
            pathDifference = difference;
            pathDifferenceFrame = t;
        }
        const Tracker& tracker = partHost->getTracking().getTracker();
        const cv::Rect& region = tracker.getLastRegion();
        // Clearing the lowest bit rounds each side down to even: a region of 161 x 121 matches a
        // crop of 160 x 120.
        if (tracker.getCrop().size() == cv::Size(region.width & ~1, region.height & ~1))
            ++wholeFrames;
        // A lost point counts where it was last seen.
        if (host->getTracking().getQuality().renewed)
            ++renewals;
        if (found)
            estimate = cv::Point2d(point.getX(), point.getY());
        else
            ++lost;
    }
    // Kept for the next frame, whose estimate falls back to it if the point is lost there.
    last = estimate;
    if (t > 0)
        error.add(estimate, truth);
}

// lost grows only in the chains' branch; the single tracker keeps its own count.
int Follower::getLostFrames() const {
    return single ? single->getLostFrames() : lost;
}
