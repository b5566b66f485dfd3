/*
 * Draws the x and y of the samples against time. setSamples replaces the data and only asks for a
 * redraw; draw then works out everything anew from the samples, so no scale is kept between calls.
 * It first finds the ranges, widens them to whole ticks, and builds from them the two mappings
 * that place the ticks and the curves alike.
 */
#include "ui/RecordsPlot.h"

#include "ui/PlotTicks.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// Room for the tick labels and the axis titles around the plot area.
constexpr int left = 60;
constexpr int right = 16;
constexpr int top = 36;
constexpr int bottom = 40;
constexpr int mostTicks = 8;

std::string tickLabel(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

RecordsPlot::RecordsPlot(int x, int y, int width, int height) : Fl_Widget(x, y, width, height) {}

void RecordsPlot::setSamples(std::vector<Sample> taken) {
    samples = std::move(taken);
    redraw();
}

void RecordsPlot::draw() {
    fl_push_clip(x(), y(), w(), h());
    fl_color(FL_WHITE);
    fl_rectf(x(), y(), w(), h());
    const int areaX = x() + left;
    const int areaY = y() + top;
    // At least one pixel, so a widget smaller than its margins gets no negative area: a width of
    // 70 would give 70 - 60 - 16 = -6.
    const int areaW = std::max(w() - left - right, 1);
    const int areaH = std::max(h() - top - bottom, 1);
    // These ranges stay in use when there are no samples, giving empty axes from 0 to 1.
    double t0 = 0, t1 = 1, v0 = 0, v1 = 1;
    if (!samples.empty()) {
        t0 = t1 = samples.front().seconds;
        v0 = v1 = samples.front().x;
        for (const Sample& s : samples) {
            t0 = std::min(t0, s.seconds);
            t1 = std::max(t1, s.seconds);
            // Both coordinates share one value axis, so its range has to cover x and y together.
            v0 = std::min({v0, s.x, s.y});
            v1 = std::max({v1, s.x, s.y});
        }
    }
    // The axes run from tick to tick, so that the curve fills the area.
    const auto toTicks = [](double& low, double& high) {
        // A single sample or a constant value leaves no range, and px and py would divide by zero.
        // A lone value of 5 gets the range 4 to 6.
        if (!(high > low)) {
            low -= 1;
            high += 1;
        }
        const double spacing = PlotTicks::step(low, high, mostTicks);
        // Rounds outwards to multiples of the spacing: with a spacing of 0.5, the range 0.3 to 1.7
        // becomes 0 to 2.
        low = std::floor(low / spacing) * spacing;
        high = std::ceil(high / spacing) * spacing;
    };
    toTicks(t0, t1);
    toTicks(v0, v1);
    const auto px = [&](double t) { return areaX + (t - t0) / (t1 - t0) * areaW; };
    // Screen y grows downwards, so the value is subtracted from the bottom edge: v0 lands on areaY
    // + areaH and v1 on areaY.
    const auto py = [&](double v) { return areaY + areaH - (v - v0) / (v1 - v0) * areaH; };

    fl_font(FL_HELVETICA, 11);
    fl_color(FL_BLACK);
    // The extra pixel puts the frame's right and bottom edges where px(t1) and py(v0) fall.
    fl_rect(areaX, areaY, areaW + 1, areaH + 1);
    for (const double t : PlotTicks::ticks(t0, t1, mostTicks)) {
        const int tx = static_cast<int>(px(t) + 0.5);
        fl_line(tx, areaY + areaH, tx, areaY + areaH + 4);
        fl_draw(tickLabel(t).c_str(), tx - 20, areaY + areaH + 6, 40, 12, FL_ALIGN_CENTER);
    }
    for (const double v : PlotTicks::ticks(v0, v1, mostTicks)) {
        const int ty = static_cast<int>(py(v) + 0.5);
        fl_line(areaX - 4, ty, areaX, ty);
        fl_draw(tickLabel(v).c_str(), x() + 2, ty - 6, left - 8, 12, FL_ALIGN_RIGHT);
    }
    fl_draw("time [s]", areaX, areaY + areaH + 20, areaW, 14, FL_ALIGN_CENTER);
    fl_draw("position [px]", x() + 2, y() + 4, left + 80, 14, FL_ALIGN_LEFT);

    // One line per series and coordinate.
    fl_push_clip(areaX, areaY, areaW + 1, areaH + 1);
    for (int coordinate = 0; coordinate < 2; ++coordinate) {
        const unsigned char* rgb = coordinate == 0 ? xColour : yColour;
        fl_color(rgb[0], rgb[1], rgb[2]);
        fl_line_style(FL_SOLID, 2);
        // Each sample is joined to the one before it, so a series of one sample draws no line.
        for (std::size_t k = 1; k < samples.size(); ++k) {
            const Sample& a = samples[k - 1];
            const Sample& b = samples[k];
            if (a.series != b.series)
                continue;
            fl_line(
                static_cast<int>(px(a.seconds)), static_cast<int>(py(coordinate == 0 ? a.x : a.y)),
                static_cast<int>(px(b.seconds)), static_cast<int>(py(coordinate == 0 ? b.x : b.y)));
        }
        // The line style is shared drawing state, so the default is put back before anything else
        // is drawn.
        fl_line_style(0);
    }
    fl_pop_clip();

    // The legend, top right.
    const char* names[] = {"x [px]", "y [px]"};
    for (int coordinate = 0; coordinate < 2; ++coordinate) {
        const unsigned char* rgb = coordinate == 0 ? xColour : yColour;
        const int ly = y() + 4 + 14 * coordinate;
        const int lx = x() + w() - right - 70;
        fl_color(rgb[0], rgb[1], rgb[2]);
        fl_rectf(lx, ly + 5, 16, 3);
        fl_color(FL_BLACK);
        fl_draw(names[coordinate], lx + 20, ly, 50, 14, FL_ALIGN_LEFT);
    }
    fl_pop_clip();
}
