/*
 * Keeps the samples, axes, shown series and units of the plot and paints them with FLTK. The
 * setters only store their values and ask for a redraw; the toolkit calls draw later, which builds
 * a new PlotLayout from the current state and size. No layout is cached, so none can go stale, but
 * each drawing goes through the samples again. The layout counts from the widget's corner, while
 * FLTK draws in window coordinates, hence the x() and y() added throughout draw.
 */
#include "ui/records/RecordsPlot.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

void useColour(const PlotLayout::Colour& colour) {
    fl_color(colour.r, colour.g, colour.b);
}

} // namespace

RecordsPlot::RecordsPlot(int x, int y, int width, int height) : Fl_Widget(x, y, width, height) {}

void RecordsPlot::setSamples(std::vector<Sample> taken) {
    samples = std::move(taken);
    redraw();
}

// The samples passed must not be this plot's own vector, as insert may move the elements it is
// reading. Their series order is not checked.
void RecordsPlot::addSamples(const std::vector<Sample>& more) {
    samples.insert(samples.end(), more.begin(), more.end());
    redraw();
}

void RecordsPlot::replaceSamples(std::size_t from, const std::vector<Sample>& more) {
    // An index past the end is clamped, so nothing is erased and the call just appends. With 10
    // samples, from 7 and two new ones, three go and 9 remain.
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(std::min(from, samples.size())),
                  samples.end());
    addSamples(more);
}

void RecordsPlot::setAxes(Quantity across, std::vector<Quantity> up) {
    horizontal = std::move(across);
    vertical = std::move(up);
    redraw();
}

void RecordsPlot::setShownSeries(std::vector<unsigned> shown, unsigned current) {
    // isShown searches this list by bisection, so it must be sorted. Sorting also makes {3, 1} and
    // {1, 3} compare equal below, which spares a redraw.
    std::sort(shown.begin(), shown.end());
    if (shown == shownSeries && current == currentSeries)
        return;
    shownSeries = std::move(shown);
    currentSeries = current;
    redraw();
}

// An empty list hides every series but the current one, unlike an empty Shown function given to
// PlotLayout, which shows all.
bool RecordsPlot::isShown(unsigned series) const {
    return series == currentSeries ||
           std::binary_search(shownSeries.begin(), shownSeries.end(), series);
}

void RecordsPlot::setUnits(double perPixel, const std::string& name) {
    unitsPerPixel = perPixel;
    unitName = name;
    redraw();
}

PlotLayout RecordsPlot::layout() const {
    return PlotLayout(
        samples, w(), h(), unitsPerPixel, unitName, currentSeries,
        [this](unsigned series) { return isShown(series); }, horizontal, vertical);
}

int RecordsPlot::legendWidthOf(const PlotLayout& plot) const {
    // fl_width measures in the font set last, so this must be the font draw uses for the labels.
    // It stays set afterwards.
    fl_font(FL_HELVETICA, 11);
    double widest = 0;
    for (const PlotLayout::LegendEntry& entry : plot.getLegend())
        widest = std::max(widest, fl_width(entry.label.c_str()));
    // The colour mark and the gap before the text take 20 pixels, and 4 stay after it.
    const int needed = static_cast<int>(std::ceil(widest)) + 24;
    // A label 200.3 wide needs 201 + 24 = 225 pixels. A plot 600 wide has room for 580 and gives
    // 225; one 200 wide gives 180; one 150 wide still gives legendWidth, 170, as the lower bound
    // wins over the room.
    const int room = std::max(0, w() - PlotLayout::right - 4);
    return std::min(std::max(PlotLayout::legendWidth, needed),
                    std::max(room, PlotLayout::legendWidth));
}

void RecordsPlot::draw() {
    ++draws;
    const PlotLayout plot = layout();
    const PlotLayout::Area& area = plot.getArea();
    const int areaX = x() + area.x;
    const int areaY = y() + area.y;
    fl_push_clip(x(), y(), w(), h());
    fl_color(FL_WHITE);
    fl_rectf(x(), y(), w(), h());

    fl_font(FL_HELVETICA, 11);
    fl_color(FL_BLACK);
    // fl_rect draws its edge inside the given size, so the extra pixel puts the right and bottom
    // edges exactly at area.width and area.height.
    fl_rect(areaX, areaY, area.width + 1, area.height + 1);
    for (const PlotLayout::Tick& tick : plot.getTimeTicks()) {
        // Adding 0.5 before the cast rounds to the nearest pixel: 99.6 becomes 100.
        const int tx = x() + static_cast<int>(tick.at + 0.5);
        fl_line(tx, areaY + area.height, tx, areaY + area.height + 4);
        fl_draw(tick.label.c_str(), tx - 20, areaY + area.height + 6, 40, 12, FL_ALIGN_CENTER);
    }
    for (const PlotLayout::Tick& tick : plot.getPositionTicks()) {
        const int ty = y() + static_cast<int>(tick.at + 0.5);
        fl_line(areaX - 4, ty, areaX, ty);
        fl_draw(tick.label.c_str(), x() + 2, ty - 6, PlotLayout::left - 8, 12, FL_ALIGN_RIGHT);
    }
    fl_draw(plot.getTimeTitle().c_str(), areaX, areaY + area.height + 20, area.width, 14,
            FL_ALIGN_CENTER);
    fl_draw(plot.getPositionTitle().c_str(), x() + 2, y() + 4, PlotLayout::left + 120, 14,
            FL_ALIGN_LEFT);

    // This clip lies within the widget's own and keeps the lines inside the frame. Every push
    // needs its pop, or later drawing stays cut off.
    fl_push_clip(areaX, areaY, area.width + 1, area.height + 1);
    fl_line_style(FL_SOLID, 2);
    for (const PlotLayout::Line& line : plot.getLines()) {
        useColour(line.colour);
        fl_begin_line();
        for (const PlotLayout::Point& point : line.points)
            fl_vertex(x() + point.x, y() + point.y);
        fl_end_line();
    }
    // Back to the default style, or whatever is drawn next would get the thick lines.
    fl_line_style(0);
    fl_pop_clip();

    // The legend, top right, one entry a line, on white where it reaches into the area.
    const int legendWidth = legendWidthOf(plot);
    const int lineHeight = PlotLayout::legendLine;
    int ly = y() + 4;
    fl_color(FL_WHITE);
    fl_rectf(x() + w() - PlotLayout::right - legendWidth - 4, ly, legendWidth + 4,
             lineHeight * static_cast<int>(plot.getLegend().size()));
    for (const PlotLayout::LegendEntry& entry : plot.getLegend()) {
        const int lx = x() + w() - PlotLayout::right - legendWidth;
        useColour(entry.colour);
        fl_rectf(lx, ly + 5, 16, 3);
        fl_color(FL_BLACK);
        fl_draw(entry.label.c_str(), lx + 20, ly, legendWidth - 20, lineHeight, FL_ALIGN_LEFT);
        ly += lineHeight;
    }
    fl_pop_clip();
}
