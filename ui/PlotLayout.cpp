/*
 * Turns samples into what a plot needs in pixels: curves, tick positions with labels, and a
 * legend. The constructor does all of it in a fixed order. The value ranges come first and are
 * widened to whole ticks, since column() and row() map through them; ticks and curves follow, and
 * the legend is read off the finished curves. Each curve passes through a Decimator, which bounds
 * its points per pixel column.
 */
#include "ui/PlotLayout.h"

#include "ui/PlotTicks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Finished series take these shades in turn, paler or darker than the current series' colours,
// so that the line in progress stands out.
const PlotLayout::Colour finishedX[] = {{240, 120, 120}, {190, 90, 0}, {150, 0, 90}};
const PlotLayout::Colour finishedY[] = {{120, 120, 240}, {0, 140, 150}, {90, 0, 170}};
// Must match the length of both arrays above, which are indexed modulo this: the fourth finished
// series takes the first shade again.
constexpr int shades = 3;
// More series than this get one line of the legend for the rest.
constexpr std::size_t mostLegendSeries = 4;

// %g keeps six significant digits, so a tick computed as 0.30000000000000004 reads 0.3.
std::string tickLabel(double value) {
    char text[32];
    // A tick that is zero but for the rounding of its product is labelled 0, not -0 or 1e-17.
    std::snprintf(text, sizeof text, "%g", std::fabs(value) < 1e-12 ? 0.0 : value);
    return text;
}

// The axes run from tick to tick, so that the curves fill the area.
void toTicks(double& low, double& high) {
    // A range without extent, such as a single sample time of 5, becomes 4 to 6; column() and
    // row() divide by the extent.
    if (!(high > low)) {
        low -= 1;
        high += 1;
    }
    const double spacing = PlotTicks::step(low, high, PlotLayout::mostTicks);
    if (spacing > 0) {
        // Rounds outwards only, so no sample falls outside: with a spacing of 2, 1.3 to 7.1
        // becomes 0 to 8.
        low = std::floor(low / spacing) * spacing;
        high = std::ceil(high / spacing) * spacing;
    }
}

// Adds a point, keeping of the points of one pixel column the first, the lowest, the highest
// and the last, in the order they came.
class Decimator {
public:
    explicit Decimator(std::vector<PlotLayout::Point>& points) : points(points) {}
    void add(PlotLayout::Point point) {
        // Points at x 12.0 and 12.9 share column 12. Only the open column is compared, so a point
        // that returns to an earlier column starts a new group instead of joining the old one.
        const long column = std::lround(std::floor(point.x));
        if (!open || column != current) {
            flush();
            open = true;
            current = column;
            first = lowest = highest = last = point;
            // Indexes count from 0 within the column, so 0 means that the extreme is the first
            // point itself.
            lowestIndex = highestIndex = 0;
            count = 1;
            return;
        }
        // The strict comparison keeps the earliest of equal values; a level stretch within one
        // column therefore leaves just its first and last points.
        if (point.y < lowest.y) {
            lowest = point;
            lowestIndex = count;
        }
        if (point.y > highest.y) {
            highest = point;
            highestIndex = count;
        }
        last = point;
        ++count;
    }
    void flush() {
        if (!open)
            return;
        points.push_back(first);
        // The extremes in the order they came, each once.
        const bool lowFirst = lowestIndex <= highestIndex;
        // For y values 5, 9, 2, 6 the highest has index 1 and the lowest index 2, so a is 9 and b
        // is 2, and the output is 5, 9, 2, 6. For 5, 9 alone the lowest is the first point and the
        // highest is the last, so two points come out.
        const PlotLayout::Point& a = lowFirst ? lowest : highest;
        const PlotLayout::Point& b = lowFirst ? highest : lowest;
        const long ia = lowFirst ? lowestIndex : highestIndex;
        const long ib = lowFirst ? highestIndex : lowestIndex;
        if (ia != 0)
            points.push_back(a);
        if (ib != 0 && ib != ia)
            points.push_back(b);
        // The last point links the curve to the next column; it is left out where it is the first
        // point or an extreme already written.
        if (count > 1 && count - 1 != ia && count - 1 != ib)
            points.push_back(last);
        open = false;
    }

private:
    std::vector<PlotLayout::Point>& points;
    bool open = false;
    long current = 0;
    PlotLayout::Point first{}, lowest{}, highest{}, last{};
    long lowestIndex = 0, highestIndex = 0, count = 0;
};

} // namespace

PlotLayout::PlotLayout(const std::vector<Sample>& samples, int plotWidth, int plotHeight,
                       double unitsPerPixel, const std::string& unitName, unsigned current)
    : width(plotWidth), height(plotHeight), area{left, top, std::max(plotWidth - left - right, 1),
                                                 std::max(plotHeight - top - bottom, 1)},
      timeTitle("time [s]"), positionTitle("position [" + unitName + "]") {
    // Both coordinates share one position range, so x and y curves can be compared on the same
    // axis. It starts from a real sample, so that zero is not drawn into the range needlessly.
    if (!samples.empty()) {
        t0 = t1 = samples.front().seconds;
        v0 = v1 = samples.front().x * unitsPerPixel;
        for (const Sample& s : samples) {
            t0 = std::min(t0, s.seconds);
            t1 = std::max(t1, s.seconds);
            v0 = std::min({v0, s.x * unitsPerPixel, s.y * unitsPerPixel});
            v1 = std::max({v1, s.x * unitsPerPixel, s.y * unitsPerPixel});
        }
    }
    // Both ranges must be final before the first call of column() or row() below.
    toTicks(t0, t1);
    toTicks(v0, v1);
    for (const double t : PlotTicks::ticks(t0, t1, mostTicks))
        timeTicks.push_back({column(t), tickLabel(t)});
    for (const double v : PlotTicks::ticks(v0, v1, mostTicks))
        positionTicks.push_back({row(v), tickLabel(v)});
    addLines(samples, unitsPerPixel, current);

    const std::string unit = " [" + unitName + "]";
    std::vector<unsigned> shown;
    // Each series has one line per coordinate, so the lines of coordinate 0 name each series once.
    for (const Line& line : lines)
        if (line.coordinate == 0)
            shown.push_back(line.series);
    if (shown.size() <= 1) {
        legend.push_back({xColour, "x" + unit});
        legend.push_back({yColour, "y" + unit});
        return;
    }
    for (std::size_t k = 0; k < shown.size() && k < mostLegendSeries; ++k) {
        const std::string name =
            "series " + std::to_string(shown[k]) + (shown[k] == current ? " (recording)" : "");
        for (const Line& line : lines)
            if (line.series == shown[k])
                legend.push_back(
                    {line.colour, (line.coordinate == 0 ? "x" : "y") + unit + ", " + name});
    }
    // With six series shown, the first four are named and this entry reads "and 2 more series".
    if (shown.size() > mostLegendSeries)
        legend.push_back(
            {{128, 128, 128},
             "and " + std::to_string(shown.size() - mostLegendSeries) + " more series"});
}

double PlotLayout::column(double seconds) const {
    return area.x + (seconds - t0) / (t1 - t0) * area.width;
}

// Pixel rows grow downwards, so the position is subtracted from the bottom edge: with area.y 10,
// height 100 and a range of 0 to 50, position 25 lands on row 60.
double PlotLayout::row(double position) const {
    return area.y + area.height - (position - v0) / (v1 - v0) * area.height;
}

void PlotLayout::addLines(const std::vector<Sample>& samples, double unitsPerPixel,
                          unsigned current) {
    // The series in progress has the full colours; without it, the last series shown has them.
    const bool currentShown = !samples.empty() && current != 0 && samples.back().series == current;
    int finished = 0;
    // Each pass takes one run of neighbouring samples with the same series number, so the samples
    // of a series must stand together to form one curve.
    for (std::size_t begin = 0; begin < samples.size();) {
        std::size_t end = begin;
        while (end < samples.size() && samples[end].series == samples[begin].series)
            ++end;
        const unsigned series = samples[begin].series;
        const bool full = currentShown ? series == current : end == samples.size();
        for (int coordinate = 0; coordinate < 2; ++coordinate) {
            Line line;
            line.series = series;
            line.coordinate = coordinate;
            if (full)
                line.colour = coordinate == 0 ? xColour : yColour;
            else
                line.colour = (coordinate == 0 ? finishedX : finishedY)[finished % shades];
            Decimator decimator(line.points);
            for (std::size_t k = begin; k < end; ++k) {
                const double value =
                    (coordinate == 0 ? samples[k].x : samples[k].y) * unitsPerPixel;
                decimator.add({column(samples[k].seconds), row(value)});
            }
            // The last column is still held in the decimator; it must be written before the line
            // is moved away.
            decimator.flush();
            lines.push_back(std::move(line));
        }
        // Counted once per series, after both coordinates, so that its x and y curves take shades
        // of the same index.
        if (!full)
            ++finished;
        begin = end;
    }
}
