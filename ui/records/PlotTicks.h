#pragma once

#include <vector>

// Tick values for a plot's axis: multiples of 1, 2 or 5 times a power of ten, the smallest such
// step that puts at most `most` ticks (at least 2) into the range.
class PlotTicks {
public:
    // The ticks from low to high, both ends included where they fall on a tick. A range of no
    // width (or low above high) is widened by 1 on both sides first, so that a still point has
    // an axis. Not-a-number or infinite ends give no ticks.
    static std::vector<double> ticks(double low, double high, int most);
    // The step between the ticks of that range.
    static double step(double low, double high, int most);
};
