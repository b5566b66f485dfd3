#pragma once

#include "bench/BenchHost.h"
#include "bench/SinglePointTracker.h"
#include "bench/TrackingError.h"

#include <opencv2/core.hpp>

#include <memory>

// Follows a start point through a sequence of frames, either with the whole chain of a
// BenchHost (set up as its kind says) or with the library's single-point tracker, and collects
// its error against the truth. The chain runs twice: on frames prepared whole, as the view
// shows them, and on frames of which only the tracker's part is copied and prepared, as
// odrel-track processes them; the error is that of the first, and the largest distance between
// the two runs' points is kept.
class Follower {
public:
    enum class Kind {
        // The chain as it starts: default filters, the point refined against the key frame.
        KeyFrame,
        // The chain with its default filters, frame to frame only (no key frame).
        FrameToFrame,
        // The chain with "No Filter" in all three slots, refined against the key frame.
        NoFilterKeyFrame,
        // KeyFrame and NoFilterKeyFrame with the key frame matched by translation alone.
        KeyFrameTranslation,
        NoFilterKeyFrameTranslation,
        // The chain with "No Filter" in all three slots, frame to frame only.
        NoFilter,
        // The same with the termination epsilon 0.01 instead of 0.03.
        NoFilterFineEpsilon,
        SinglePoint,
        // The single point with the termination epsilon 0.01.
        SinglePointFineEpsilon,
        // The single point, each step refined against the first frame.
        SinglePointAgainstTheFirstFrame
    };

    Follower(Kind kind, cv::Point2d start, cv::Size view);

    // Frame t of the sequence, whose truth is where the start point is in it. Frame 0 seeds the
    // point; the error counts from frame 1.
    void process(int t, const cv::Mat& frame, cv::Point2d truth);

    const TrackingError& getError() const { return error; }
    // Frames in which the point was reported lost.
    int getLostFrames() const;
    // Renewals of the key frame.
    int getRenewals() const { return renewals; }
    // The largest distance in any frame between the points of the chain on whole frames and on
    // the tracker's part (0 for the single point); infinite where only one of them was found.
    double getPathDifference() const { return pathDifference; }
    // The first frame with that largest distance (-1 while the two runs agree exactly).
    int getPathDifferenceFrame() const { return pathDifferenceFrame; }
    // Frames after which the tracker's crop on the part run was the whole frame (0 for the
    // single point): between 0 and all frames, the run crossed the switch between a crop and
    // the whole frame.
    int getWholeFrames() const { return wholeFrames; }

private:
    cv::Point2d start;
    std::unique_ptr<BenchHost> host;
    std::unique_ptr<BenchHost> partHost;
    std::unique_ptr<SinglePointTracker> single;
    TrackingError error;
    cv::Point2d last;
    int lost = 0;
    int renewals = 0;
    double pathDifference = 0.0;
    int pathDifferenceFrame = -1;
    int wholeFrames = 0;
};
