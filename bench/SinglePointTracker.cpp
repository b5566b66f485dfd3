#include "bench/SinglePointTracker.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace {

const cv::Size window(24, 24);
constexpr int levels = 3;
constexpr int iterations = 20;

} // namespace

SinglePointTracker::SinglePointTracker(cv::Point2f start, double epsilon, Search search)
    : points{start}, next(1), status(1), epsilon(epsilon), search(search), start{start}, refined(1),
      refinedStatus(1) {}

cv::TermCriteria SinglePointTracker::criteria() const {
    return cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, iterations, epsilon);
}

void SinglePointTracker::process(const cv::Mat& frame) {
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    if (previous.empty()) {
        if (search == Search::AgainstTheFirstFrame)
            first = grey.clone();
    } else {
        cv::calcOpticalFlowPyrLK(previous, grey, points, next, status, cv::noArray(), window,
                                 levels, criteria());
        if (!status.front())
            ++lostFrames;
        if (search == Search::AgainstTheFirstFrame) {
            // The step's result is where the search for the start point begins; the pyramid
            // is not needed, the step has already come within a pixel.
            refined.front() = next.front();
            cv::calcOpticalFlowPyrLK(first, grey, start, refined, refinedStatus, cv::noArray(),
                                     window, 0, criteria(), cv::OPTFLOW_USE_INITIAL_FLOW);
            if (refinedStatus.front())
                next.front() = refined.front();
        }
        points.swap(next);
    }
    cv::swap(previous, grey);
}
