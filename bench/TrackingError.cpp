/*
 * Keeps running sums and maxima that add updates frame by frame, so that the getters give their
 * figures without the single errors being stored.
 */
#include "bench/TrackingError.h"

#include <algorithm>
#include <cmath>

void TrackingError::add(cv::Point2d estimate, cv::Point2d truth) {
    const cv::Point2d error = estimate - truth;
    const double squared = error.dot(error);
    if (frames > 0) {
        const cv::Point2d step = error - previousError;
        stepSumOfSquares += step.dot(step);
    }
    ++frames;
    sumOfSquares += squared;
    last = std::sqrt(squared);
    largest = std::max(largest, last);
    if (frames <= earlyFrames)
        early = last;
    previousError = error;
}

double TrackingError::getRms() const {
    return frames > 0 ? std::sqrt(sumOfSquares / frames) : 0.0;
}

// n frames have n - 1 steps between them; a single frame gives 0.
double TrackingError::getStepRms() const {
    return frames > 1 ? std::sqrt(stepSumOfSquares / (frames - 1)) : 0.0;
}
