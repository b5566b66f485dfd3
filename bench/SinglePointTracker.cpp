#include "bench/SinglePointTracker.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

SinglePointTracker::SinglePointTracker(cv::Point2f start, double epsilon)
    : points{start}, next(1), status(1), epsilon(epsilon) {}

void SinglePointTracker::process(const cv::Mat& frame) {
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    if (!previous.empty()) {
        cv::calcOpticalFlowPyrLK(
            previous, grey, points, next, status, cv::noArray(), cv::Size(24, 24), 3,
            cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, epsilon));
        if (!status.front())
            ++lostFrames;
        points.swap(next);
    }
    cv::swap(previous, grey);
}
