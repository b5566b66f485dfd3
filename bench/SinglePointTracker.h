#pragma once

#include "bench/DefaultTracker.h"

#include <opencv2/core.hpp>

#include <vector>

// The imaging library's own answer to following one point: a single point moved from each frame
// to the next by one plain pyramidal Lucas-Kanade call on the grey frames, with the default
// tracker's settings (window 24, pyramid levels 0 to 3, 20 iterations or a step below epsilon,
// 0.03 pixels by default). A lost point stays where the call left it and is searched from there.
//
// Searched against the first frame, each frame's result is refined by a second call that looks
// for the start point of the first frame in this frame, from that result on (level 0 only): the
// errors of the steps then no longer add up. That is another way of tracking, shown beside the
// others to tell what the steps' sum costs; it suits only scenes that keep their look.
class SinglePointTracker {
public:
    enum class Search { FromFrameToFrame, AgainstTheFirstFrame };

    explicit SinglePointTracker(cv::Point2f start, double epsilon = DefaultTracker::epsilon,
                                Search search = Search::FromFrameToFrame);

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
    cv::TermCriteria criteria;
    Search search;
    // The first frame's grey picture and the start point in it, for the search against it.
    cv::Mat first;
    std::vector<cv::Point2f> start;
    std::vector<cv::Point2f> refined;
    std::vector<unsigned char> refinedStatus;
    int lostFrames = 0;
};
