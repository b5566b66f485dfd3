#pragma once

#include <ostream>

// The chain of a shown frame at 1920 x 1080, as the window runs it for a camera that has every
// frame drawn: each step alone (the frame's copy, the preparation's Threshold and Erode, alone and
// one after the other, the preparation as one stage (one pass of bands), the view's resize and its
// conversion into the server's layout) and the whole chain through BenchHost (tracking included),
// with one and with four library threads. Per frame: wall time, processor time of all threads, and
// the part of it spent outside the calling thread (the library's workers, waking and waiting
// included). Each step with one thread, then with four, the best of three rounds of 200 frames
// each. The drawing itself (XPutImage) needs a display and is not measured here. Prints its rows to
// out.
class ShownFrameBench {
public:
    void measure(std::ostream& out) const;
};
