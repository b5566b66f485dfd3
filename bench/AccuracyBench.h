#pragma once

#include "bench/BenchReport.h"

#include <opencv2/core.hpp>

// The accuracy part of the benchmark: sequences of known motion (a texture and a photograph,
// constant velocity and changing direction, with and without noise), each in several scenes,
// followed by the chain with the default filters, by the chain with "No Filter" in all three
// slots (with the default and a finer termination epsilon), by the library's single point
// (with both epsilons) and by that point refined against the first frame in every frame. Scenes are
// textures of other seeds or other start points in the photograph: one scene alone says more about
// its picture than about the tracker.
class AccuracyBench {
public:
    // photograph: the 8-bit BGR picture of the photograph's sequences.
    AccuracyBench(cv::Mat photograph, cv::Size view);

    // Adds a row per sequence, noise level and tracker to report.
    void measure(BenchReport& report, int frames, int scenes) const;

private:
    cv::Mat photograph;
    cv::Size view;
};
