#pragma once

#include "bench/BenchReport.h"

#include <opencv2/core.hpp>

#include <string>

// The accuracy part of the benchmark: sequences of known motion (a texture and a photograph,
// constant velocity and changing direction, with and without noise; a texture that turns, grows
// or changes its brightness), each in several scenes, followed by the chain as it starts (default
// filters, refined against the key frame), by the chain with the default filters from frame to
// frame only, by the chain with "No Filter" in all three slots (refined against the key frame,
// and frame to frame with the default and a finer termination epsilon), by the library's single
// point (with both epsilons) and by that point refined against the first frame in every frame.
// The chain runs on frames prepared whole and on the tracker's part alone, as odrel-track
// prepares them, and the rows report the largest distance between the two; the texture's steady
// paths run at 512 x 512 too. The photograph moved exactly along a circle near the edges of
// 512 x 512 frames (CircleSequence: clean, with noise, through JPEG, blurred by the motion) takes
// the point across the switch between a crop and the whole frame.
// Scenes are textures of other seeds or other start points in the photograph: one scene alone
// says more about its picture than about the tracker.
class AccuracyBench {
public:
    // photograph: the 8-bit BGR picture of the photograph's sequences.
    AccuracyBench(cv::Mat photograph, cv::Size view);

    // Adds a row per sequence, noise level and tracker to report, for the sequences whose name
    // holds the text (all for an empty text).
    void measure(BenchReport& report, int frames, int scenes, const std::string& only) const;

private:
    cv::Mat photograph;
    cv::Size view;
};
