#pragma once

#include "ui/records/PlotLayout.h"

#include <ostream>
#include <string>

// The Records plot as an SVG picture of the plot's size, made from the same layout the window
// draws: the frame of the area, the ticks and their labels, the axis titles, one polyline per
// series and coordinate, and the legend.
class PlotSvg {
public:
    static void write(std::ostream& out, const PlotLayout& plot);
    // Writes the file safely (SafeFile). std::runtime_error "PlotSvg::save - Cannot write the
    // file \"<name>\": <reason>" when it cannot be written completely.
    static void save(const std::string& fileName, const PlotLayout& plot);
};
