#pragma once

#include <opencv2/core/types.hpp>

// The settings of the tracker a new tracking stage has, for the benchmark's plain library calls
// that stand beside it, and the finer termination epsilon of the benchmark's variants.
struct DefaultTracker {
    static constexpr int window = 24;
    static constexpr int levels = 3;
    static constexpr int iterations = 20;
    static constexpr double epsilon = 0.03;
    static constexpr double fineEpsilon = 0.01;

    static cv::Size windowSize() { return cv::Size(window, window); }
    // At most `iterations` iterations or a step below accuracy pixels.
    static cv::TermCriteria criteria(double accuracy) {
        return cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, iterations,
                                accuracy);
    }
};
