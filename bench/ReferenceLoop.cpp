/*
 * Runs a fixed chain of library calls on each frame: filter, grey picture, pyramid, flow, drawing
 * and view. The seed method fixes the cluster's offsets and the buffer sizes; process then moves
 * the point from frame to frame. Two pyramids take turns as this frame's and the last one's, with
 * current naming the one to be written. Without a call to seed the flow is skipped and the rest
 * still runs.
 */
#include "bench/ReferenceLoop.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cmath>

ReferenceLoop::ReferenceLoop(cv::Size view, double epsilon)
    : viewSize(view), criteria(DefaultTracker::criteria(epsilon)) {}

void ReferenceLoop::seed(cv::Point2f seedPoint, int clusterWindow) {
    point = seedPoint;
    offsets.clear();
    // A window of 10 gives 10 * 0.3 * 10 = 30 random points, 31 with the centre, at offsets from
    // -5 to 4.
    const int count = static_cast<int>(clusterWindow * 0.3 * clusterWindow);
    const int half = clusterWindow / 2;
    // The fixed seed gives the same cluster in every run, so that timings can be compared.
    cv::RNG rng(12345);
    for (int i = 0; i < count; ++i) {
        const int dy = rng.uniform(0, clusterWindow);
        const int dx = rng.uniform(0, clusterWindow);
        offsets.emplace_back(static_cast<float>(dx - half), static_cast<float>(dy - half));
    }
    // The centre has to stay last: process reads the new point from the back of next.
    offsets.emplace_back(0.0f, 0.0f);
    points.resize(offsets.size());
    next.resize(offsets.size());
    status.resize(offsets.size());
}

void ReferenceLoop::process(const cv::Mat& frame) {
    cv::threshold(frame, work, 48.0, 255.0, cv::THRESH_TOZERO);
    cv::erode(work, work, cv::Mat());
    cv::cvtColor(work, grey, cv::COLOR_BGR2GRAY);
    // With the derivatives in the pyramid, the flow call of the next frame needs none of its own.
    cv::buildOpticalFlowPyramid(grey, pyramids[current], DefaultTracker::windowSize(),
                                DefaultTracker::levels);
    // The other slot holds the last frame's pyramid. It is empty on the first frame, which is then
    // only drawn.
    const std::vector<cv::Mat>& previous = pyramids[1 - current];
    if (!previous.empty() && !points.empty()) {
        for (std::size_t i = 0; i < offsets.size(); ++i)
            points[i] = point + offsets[i];
        cv::calcOpticalFlowPyrLK(previous, pyramids[current], points, next, status, cv::noArray(),
                                 DefaultTracker::windowSize(), DefaultTracker::levels, criteria);
        point = next.back();
    }
    // Makes the pyramid just built the previous one; the older is overwritten next time, its
    // memory reused.
    current = 1 - current;
    // The drawing comes after the grey picture and pyramid are made, so the marks never enter the
    // tracking.
    cv::circle(work, cv::Point(cvRound(point.x), cvRound(point.y)), 6, cv::Scalar(0, 255, 0),
               cv::FILLED);
    drawScale(work);
    cv::resize(work, view, viewSize, 0.0, 0.0, cv::INTER_LINEAR);
    cv::cvtColor(view, view, cv::COLOR_BGR2RGB);
}

void ReferenceLoop::drawScale(cv::Mat& picture) const {
    // The default scale bar placed on the frame: a line of 0.8 of the height straight down from
    // a tenth of the width and height, with ten ticks of 4 / 100 of its length across it.
    const cv::Point2d start(picture.cols / 10, picture.rows / 10);
    const double length = 0.8 * picture.rows;
    const double tick = length * 0.04;
    const cv::Scalar green(0, 255, 0);
    auto line = [&](cv::Point2d a, cv::Point2d b) {
        cv::line(picture, cv::Point(cvRound(a.x), cvRound(a.y)),
                 cv::Point(cvRound(b.x), cvRound(b.y)), green, 3);
    };
    // At 640 x 480 the line runs from (64, 48) down 384 pixels to y = 432. Ten ticks leave nine
    // gaps, hence the 9 below: one tick every 42.7 pixels, the last at the lower end.
    line(start, start + cv::Point2d(0.0, length));
    for (int k = 0; k < 10; ++k) {
        const cv::Point2d centre = start + cv::Point2d(0.0, k * length / 9.0);
        line(centre - cv::Point2d(tick / 2, 0.0), centre + cv::Point2d(tick / 2, 0.0));
    }
}
