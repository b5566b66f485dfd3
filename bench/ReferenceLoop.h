#pragma once

#include "bench/DefaultTracker.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

// The imaging library's own work for one frame of the default chain, called directly in a
// plain loop: what a frame costs when nothing of Odrel's own surrounds it. Per frame: the
// threshold (48, to zero) and one 3 x 3 erosion of the frame into a kept work picture, the grey
// conversion, one pyramid build, one flow call that moves the cluster's points from the previous
// frame's pyramid into this one's, the point (a filled circle) and the scale bar (eleven lines)
// drawn, the resize to the view and the BGR to RGB conversion in place. All buffers are kept
// from frame to frame.
class ReferenceLoop {
public:
    // Tracks points like the default tracker: a search window of 24, pyramid levels 0 to 3, at
    // most 20 iterations or a step below epsilon pixels.
    explicit ReferenceLoop(cv::Size view, double epsilon = DefaultTracker::epsilon);

    // Lays out the cluster as the tracking stage does: clusterWindow^2 * 0.3 points at random
    // whole offsets in a square of clusterWindow pixels around the point, plus the point itself
    // last. Every frame searches the cluster around the point where the last frame found it,
    // as the tracking stage seeds its cluster anew around the moved point.
    void seed(cv::Point2f point, int clusterWindow);
    void process(const cv::Mat& frame);

    int getPointCount() const { return static_cast<int>(points.size()); }
    // The view as drawn (RGB).
    const cv::Mat& getView() const { return view; }

private:
    void drawScale(cv::Mat& picture) const;

    cv::Size viewSize;
    cv::TermCriteria criteria;
    cv::Point2f point;
    std::vector<cv::Point2f> offsets;
    std::vector<cv::Point2f> points;
    std::vector<cv::Point2f> next;
    std::vector<unsigned char> status;
    cv::Mat work;
    cv::Mat grey;
    std::array<std::vector<cv::Mat>, 2> pyramids;
    int current = 0;
    cv::Mat view;
};
