#pragma once

#include "bench/BenchHost.h"
#include "bench/SinglePointTracker.h"
#include "bench/TrackingError.h"

#include <opencv2/core.hpp>

#include <memory>

// Follows a start point through a sequence of frames, either with the whole chain of a
// BenchHost (set up as its kind says) or with the library's single-point tracker, and collects
// its error against the truth.
class Follower {
public:
    enum class Kind {
        // The chain as it starts: default filters, the point refined against the key frame.
        KeyFrame,
        // The chain with its default filters, frame to frame only (no key frame).
        FrameToFrame,
        // The chain with "No Filter" in all three slots, refined against the key frame.
        NoFilterKeyFrame,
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

private:
    cv::Point2d start;
    std::unique_ptr<BenchHost> host;
    std::unique_ptr<SinglePointTracker> single;
    TrackingError error;
    cv::Point2d last;
    int lost = 0;
    int renewals = 0;
};
