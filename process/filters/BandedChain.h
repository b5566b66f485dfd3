#pragma once

#include "imaging/Image.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

class Filter;

// A preparation's filters run together on a large frame, in one pass of horizontal bands at once
// (Bands): each band, a few rows at a time, filters its rows, and the rows around them that the
// later filters read, straight from the frame into a small buffer of its own (the first filter
// reads the frame, the others work in the buffer, in the core's cache), and the last filter
// writes the band's rows into a second picture, which is
// then swapped with the frame's. So the library's threads are woken once per frame, rather than
// once or twice per filter; no band writes what another reads, nothing is copied back, and the
// pixels are those of the filters run one after the other on the whole frame. The buffers only
// grow: a steady stream of frames allocates nothing.
class BandedChain {
public:
    // Runs the filters (count of them, in order) on the image as apply() one after the other
    // does, and returns true; false, with nothing done, where the pass does not apply: fewer
    // than two bands (Bands::count), a channel or a region of interest set, a filter of
    // unbounded reach, nothing but "No Filter", reaches longer than half a band, or pixels
    // another matrix shares (the swap would take them from it).
    bool run(Filter* const* filters, int count, Image& image);

private:
    // The filters of one frame that change pixels, and the rows beyond a band each must write.
    struct Step {
        const Filter* filter;
        int margin;
    };
    static constexpr int maxSteps = 8;

    // About what a core's own cache holds beside the frame's rows being read.
    static constexpr std::size_t pieceBytes = 256 * 1024;

    void runBand(cv::Range rows, int band, const cv::Mat& frame, const cv::Mat& target);
    void runPiece(cv::Range rows, const cv::Mat& buffer, const cv::Mat& frame,
                  const cv::Mat& target) const;

    Step steps[maxSteps]{};
    int stepCount = 0;
    Image result;
    std::vector<cv::Mat> parts;
};
