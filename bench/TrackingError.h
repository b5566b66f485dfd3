#pragma once

#include <opencv2/core/types.hpp>

// Error of a followed point against the truth over a sequence: the root mean square and the
// largest distance over all frames, the distance in the last frame (the drift), and the root
// mean square error of the steps from frame to frame, which shows how much of the error each
// frame adds, and the distance after the first earlyFrames frames, against which the drift
// shows whether the error grows with the length of the sequence.
class TrackingError {
public:
    static constexpr int earlyFrames = 100;

    void add(cv::Point2d estimate, cv::Point2d truth);

    int getFrames() const { return frames; }
    double getRms() const;
    double getMax() const { return largest; }
    double getDrift() const { return last; }
    double getStepRms() const;
    // The distance after earlyFrames frames (after the last one in a shorter sequence).
    double getEarlyDrift() const { return early; }

private:
    int frames = 0;
    double sumOfSquares = 0.0;
    double largest = 0.0;
    double last = 0.0;
    double early = 0.0;
    double stepSumOfSquares = 0.0;
    cv::Point2d previousError;
};
