#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The imaging library's own answer to following one point: a single point moved from each frame
// to the next by one plain pyramidal Lucas-Kanade call on the grey frames, with the default
// tracker's settings (window 24, pyramid levels 0 to 3, 20 iterations or a step below epsilon,
// 0.03 pixels by default). A lost point stays where the call left it and is searched from there.
class SinglePointTracker {
public:
    explicit SinglePointTracker(cv::Point2f start, double epsilon = 0.03);

    // Moves the point into frame (8-bit BGR); the first frame only becomes the previous one.
    void process(const cv::Mat& frame);
    cv::Point2f getPoint() const { return points.front(); }
    // Frames in which the call did not find the point.
    int getLostFrames() const { return lostFrames; }

private:
    std::vector<cv::Point2f> points;
    std::vector<cv::Point2f> next;
    std::vector<unsigned char> status;
    cv::Mat previous;
    cv::Mat grey;
    double epsilon;
    int lostFrames = 0;
};
