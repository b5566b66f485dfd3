#include "ui/records/PlotLayout.h"

#include "ui/records/PlotTicks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Finished series take these shades in turn, paler or darker than the current series' colours,
// so that the line in progress stands out.
const PlotLayout::Colour finishedX[] = {{240, 120, 120}, {190, 90, 0}, {150, 0, 90}};
const PlotLayout::Colour finishedY[] = {{120, 120, 240}, {0, 140, 150}, {90, 0, 170}};
constexpr int shades = 3;
// More series than this get one line of the legend for the rest.
constexpr std::size_t mostLegendSeries = 4;

std::string tickLabel(double value) {
    char text[32];
    // A tick that is zero but for the rounding of its product is labelled 0, not -0 or 1e-17.
    std::snprintf(text, sizeof text, "%g", std::fabs(value) < 1e-12 ? 0.0 : value);
    return text;
}

// The axes run from tick to tick, so that the curves fill the area.
void toTicks(double& low, double& high) {
    if (!(high > low)) {
        low -= 1;
        high += 1;
    }
    const double spacing = PlotTicks::step(low, high, PlotLayout::mostTicks);
    if (spacing > 0) {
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
        const long column = static_cast<long>(std::floor(point.x));
        if (!open || column != current) {
            flush();
            open = true;
            current = column;
            first = lowest = highest = last = point;
            lowestIndex = highestIndex = 0;
            count = 1;
            return;
        }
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
        const PlotLayout::Point& a = lowFirst ? lowest : highest;
        const PlotLayout::Point& b = lowFirst ? highest : lowest;
        const long ia = lowFirst ? lowestIndex : highestIndex;
        const long ib = lowFirst ? highestIndex : lowestIndex;
        if (ia != 0)
            points.push_back(a);
        if (ib != 0 && ib != ia)
            points.push_back(b);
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
                       double unitsPerPixel, const std::string& unitName, unsigned current,
                       const Shown& shown)
    : width(plotWidth), height(plotHeight), area{left, top, std::max(plotWidth - left - right, 1),
                                                 std::max(plotHeight - top - bottom, 1)},
      timeTitle("time [s]"), positionTitle("position [" + unitName + "]") {
    // The ranges of the shown series, one series (a run of samples) at a time.
    bool any = false;
    for (std::size_t begin = 0; begin < samples.size();) {
        std::size_t end = begin;
        while (end < samples.size() && samples[end].series == samples[begin].series)
            ++end;
        if (!shown || shown(samples[begin].series))
            for (std::size_t k = begin; k < end; ++k) {
                const Sample& s = samples[k];
                const double x = s.x * unitsPerPixel;
                const double y = s.y * unitsPerPixel;
                if (!any) {
                    t0 = t1 = s.seconds;
                    v0 = v1 = x;
                    any = true;
                }
                t0 = std::min(t0, s.seconds);
                t1 = std::max(t1, s.seconds);
                v0 = std::min({v0, x, y});
                v1 = std::max({v1, x, y});
            }
        begin = end;
    }
    toTicks(t0, t1);
    toTicks(v0, v1);
    for (const double t : PlotTicks::ticks(t0, t1, mostTicks))
        timeTicks.push_back({column(t), tickLabel(t)});
    for (const double v : PlotTicks::ticks(v0, v1, mostTicks))
        positionTicks.push_back({row(v), tickLabel(v)});
    addLines(samples, unitsPerPixel, current, shown);

    const std::string unit = " [" + unitName + "]";
    std::vector<unsigned> drawn;
    for (const Line& line : lines)
        if (line.coordinate == 0)
            drawn.push_back(line.series);
    if (drawn.size() <= 1) {
        legend.push_back({xColour, "x" + unit});
        legend.push_back({yColour, "y" + unit});
        return;
    }
    for (std::size_t k = 0; k < drawn.size() && k < mostLegendSeries; ++k) {
        const std::string name =
            "series " + std::to_string(drawn[k]) + (drawn[k] == current ? " (recording)" : "");
        for (const Line& line : lines)
            if (line.series == drawn[k])
                legend.push_back(
                    {line.colour, (line.coordinate == 0 ? "x" : "y") + unit + ", " + name});
    }
    if (drawn.size() > mostLegendSeries)
        legend.push_back(
            {{128, 128, 128},
             "and " + std::to_string(drawn.size() - mostLegendSeries) + " more series"});
}

double PlotLayout::column(double seconds) const {
    return area.x + (seconds - t0) / (t1 - t0) * area.width;
}

double PlotLayout::row(double position) const {
    return area.y + area.height - (position - v0) / (v1 - v0) * area.height;
}

void PlotLayout::addLines(const std::vector<Sample>& samples, double unitsPerPixel,
                          unsigned current, const Shown& shown) {
    const auto isShown = [&shown](unsigned series) { return !shown || shown(series); };
    unsigned lastShown = 0;
    for (std::size_t k = 0; k < samples.size(); ++k)
        if ((k == 0 || samples[k].series != samples[k - 1].series) && isShown(samples[k].series))
            lastShown = samples[k].series;
    // The series in progress has the full colours; without it, the last series shown has them.
    const bool currentShown = current != 0 && lastShown == current;
    int finished = 0;
    for (std::size_t begin = 0; begin < samples.size();) {
        std::size_t end = begin;
        while (end < samples.size() && samples[end].series == samples[begin].series)
            ++end;
        const unsigned series = samples[begin].series;
        if (!isShown(series)) {
            begin = end;
            continue;
        }
        const bool full = currentShown ? series == current : series == lastShown;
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
            decimator.flush();
            lines.push_back(std::move(line));
        }
        if (!full)
            ++finished;
        begin = end;
    }
}
