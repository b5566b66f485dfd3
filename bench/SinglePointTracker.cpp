/*
 * Follows one point by optical flow between the kept grey picture of the last frame and that of
 * the new one. The vectors hold one element each, as the library call takes lists. Each call of
 * process ends by making its results the input of the next, so frames must come in order and in
 * one size.
 */
#include "bench/SinglePointTracker.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

SinglePointTracker::SinglePointTracker(cv::Point2f start, double epsilon, Search search)
    : points{start}, next(1), status(1), criteria(DefaultTracker::criteria(epsilon)),
      search(search), start{start}, refined(1), refinedStatus(1) {}

void SinglePointTracker::process(const cv::Mat& frame) {
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    if (previous.empty()) {
        // A copy of its own is needed: the swap below passes the grey buffers round, and a later
        // frame would overwrite this one.
        if (search == Search::AgainstTheFirstFrame)
            first = grey.clone();
    } else {
        cv::calcOpticalFlowPyrLK(previous, grey, points, next, status, cv::noArray(),
                                 DefaultTracker::windowSize(), DefaultTracker::levels, criteria);
        // Counts failures of the step alone; a failed refinement is not counted.
        if (!status.front())
            ++lostFrames;
        if (search == Search::AgainstTheFirstFrame) {
            // The step's result is where the search for the start point begins; the pyramid
            // is not needed, the step has already come within a pixel.
            refined.front() = next.front();
            cv::calcOpticalFlowPyrLK(first, grey, start, refined, refinedStatus, cv::noArray(),
                                     DefaultTracker::windowSize(), 0, criteria,
                                     cv::OPTFLOW_USE_INITIAL_FLOW);
            // If the start point is not found again, the step's result stands.
            if (refinedStatus.front())
                next.front() = refined.front();
        }
        points.swap(next);
    }
    // The new grey picture becomes the previous one, and the old buffer is reused for the next
    // conversion.
    cv::swap(previous, grey);
}
