#pragma once

#include "bench/BenchReport.h"

#include <opencv2/core.hpp>

// The frame path with the Records window open and a long series, against the window closed. The
// frames go back to back through the whole path (BenchHost, 640 x 480, following the centre),
// and each adds a Record to a series that starts with `records` Records. With the window open,
// the program's look at the Records (ten times a second, between frames) is made the same way:
// the window takes the series (only the new Records are taken) and is drawn. Closed and open
// runs alternate; each figure is the median of the repetitions. Beside it: the time the window
// takes to draw the plot and the table of the whole series, and to take the whole series when it
// is opened. Needs a display (DISPLAY); without one the part is left out.
class RecordsWindowBench {
public:
    explicit RecordsWindowBench(cv::Size view);

    void measure(BenchReport& report, long records, int frames, int repetitions) const;

private:
    cv::Size view;
};
