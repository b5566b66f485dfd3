/*
 * Turns samples into the pixel geometry of a plot: axis titles, ticks, coloured lines and a
 * legend. The constructor works in an order that matters. The ranges come first and are widened to
 * whole ticks, because column() and row() scale by them; then the ticks and, in addLines(), the
 * lines are placed; the legend comes last, since it reads its colours from the lines. A missing
 * value becomes NaN in valueOf(), is left out of the ranges and breaks the line it belongs to.
 */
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
// Both lists above are indexed modulo this, so each needs this many entries.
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
    // Equal ends, as from a single sample, would leave column() and row() dividing by zero: 5 to 5
    // becomes 4 to 6.
    if (!(high > low)) {
        low -= 1;
        high += 1;
    }
    const double spacing = PlotTicks::step(low, high, PlotLayout::mostTicks);
    if (spacing > 0) {
        // Rounds outwards on both sides: with a spacing of 10, 3 to 47 becomes 0 to 50.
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
        // floor() rather than a plain cast, which rounds towards zero and would put -0.5 and 0.5
        // in one column.
        const long column = static_cast<long>(std::floor(point.x));
        // Only neighbouring points are grouped: a curve that comes back to a column later starts a
        // new group, which keeps the line's order.
        if (!open || column != current) {
            flush();
            open = true;
            current = column;
            first = lowest = highest = last = point;
            lowestIndex = highestIndex = 0;
            count = 1;
            return;
        }
        // These are pixel rows counted downwards, so the lowest y is the point nearest the top of
        // the plot. The strict comparison keeps the first of equal extremes.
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
    // Writes out one to four points of the open column. Rows 5, 2, 9, 4 all stay; of 1, 2, 3 only
    // 1 and 3 are left, since the first is also the lowest and the last also the highest.
    void flush() {
        if (!open)
            return;
        points.push_back(first);
        // The extremes in the order they came, each once.
        const bool lowFirst = lowestIndex <= highestIndex;
        const PlotLayout::Point& a = lowFirst ? lowest : highest;
        const PlotLayout::Point& b = lowFirst ? highest : lowest;
        // Index 0 is the first point, already written, and count - 1 is the last; comparing
        // indices keeps one point from being written twice.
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

namespace {

// The unit in the brackets at the end of a header; empty without.
std::string unitOf(const std::string& header) {
    const std::size_t open = header.rfind('[');
    if (open == std::string::npos || header.back() != ']')
        return std::string();
    // "speed [px/s]" has its bracket at 6 and is 12 characters long, so this takes 4 characters
    // from 7: "px/s".
    return header.substr(open + 1, header.size() - open - 2);
}

// Further quantities' hues, and the shade a finished series gives a colour.
const PlotLayout::Colour moreColours[] = {{0, 150, 0}, {200, 120, 0}, {140, 0, 160}, {0, 150, 150}};
constexpr int moreCount = 4;

PlotLayout::Colour paler(PlotLayout::Colour colour, int finished) {
    // part runs through 2, 3 and 4, which moves a channel a third, a half or three fifths of the
    // way to 255: 0 becomes 85, 127 or 153.
    const int part = 2 + finished % shades;
    const auto towardsWhite = [part](unsigned char c) {
        return static_cast<unsigned char>(c + (255 - c) * (part - 1) / (part + 1));
    };
    return {towardsWhite(colour.r), towardsWhite(colour.g), towardsWhite(colour.b)};
}

} // namespace

// Plots time across and x and y upwards; x and y are marked as positions, so they are scaled by
// unitsPerPixel and labelled with unitName.
PlotLayout::PlotLayout(const std::vector<Sample>& samples, int plotWidth, int plotHeight,
                       double unitsPerPixel, const std::string& unitName, unsigned current,
                       const Shown& shown)
    : PlotLayout(samples, plotWidth, plotHeight, unitsPerPixel, unitName, current, shown,
                 {seconds, "time [s]", false},
                 {{pointX, "x [px]", true}, {pointY, "y [px]", true}}) {}

std::string PlotLayout::label(const Quantity& quantity, const std::string& unitName) {
    if (!quantity.position)
        return quantity.header;
    // Swaps the bracketed unit: "x [px]" with the unit mm gives "x [mm]". Without a bracket
    // rfind() gives npos, so the whole header stays and the unit is appended.
    const std::size_t open = quantity.header.rfind('[');
    return quantity.header.substr(0, open) + "[" + unitName + "]";
}

// The named sources are tested before the number is taken as an index into sample.values. An index
// the sample does not have gives NaN, which scaling leaves NaN.
double PlotLayout::valueOf(const Sample& sample, const Quantity& quantity, double unitsPerPixel) {
    double value;
    if (quantity.source == seconds)
        value = sample.seconds;
    else if (quantity.source == pointX)
        value = sample.x;
    else if (quantity.source == pointY)
        value = sample.y;
    else if (quantity.source >= 0 &&
             static_cast<std::size_t>(quantity.source) < sample.values.size())
        value = sample.values[static_cast<std::size_t>(quantity.source)];
    else
        value = std::nan("");
    return quantity.position ? value * unitsPerPixel : value;
}

// The area keeps at least one pixel each way, even when the margins take up the whole plot. An
// empty shown lets every series through.
PlotLayout::PlotLayout(const std::vector<Sample>& samples, int plotWidth, int plotHeight,
                       double unitsPerPixel, const std::string& unitName, unsigned current,
                       const Shown& shown, const Quantity& horizontal,
                       const std::vector<Quantity>& vertical)
    : width(plotWidth), height(plotHeight), area{left, top, std::max(plotWidth - left - right, 1),
                                                 std::max(plotHeight - top - bottom, 1)},
      timeTitle(label(horizontal, unitName)) {
    const bool positions =
        !vertical.empty() &&
        std::all_of(vertical.begin(), vertical.end(), [](const Quantity& q) { return q.position; });
    if (positions) {
        positionTitle = "position [" + unitName + "]";
    } else if (vertical.size() == 1) {
        positionTitle = label(vertical[0], unitName);
    } else {
        // Each unit is named once, in the order met: a speed in px/s and an angle in deg give
        // "value [px/s, deg]".
        std::vector<std::string> units;
        for (const Quantity& quantity : vertical) {
            const std::string unit = unitOf(label(quantity, unitName));
            if (std::find(units.begin(), units.end(), unit) == units.end())
                units.push_back(unit);
        }
        positionTitle = "value [";
        for (std::size_t k = 0; k < units.size(); ++k)
            positionTitle += (k ? ", " : "") + units[k];
        positionTitle += "]";
    }
    // The ranges of the shown series, one series (a run of samples) at a time.
    bool any = false;
    for (std::size_t begin = 0; begin < samples.size();) {
        std::size_t end = begin;
        while (end < samples.size() && samples[end].series == samples[begin].series)
            ++end;
        if (!shown || shown(samples[begin].series))
            for (std::size_t k = begin; k < end; ++k) {
                // Without a horizontal value the whole sample is left out; a missing vertical one
                // leaves out just that quantity.
                const double across = valueOf(samples[k], horizontal, unitsPerPixel);
                if (!std::isfinite(across))
                    continue;
                for (const Quantity& quantity : vertical) {
                    const double up = valueOf(samples[k], quantity, unitsPerPixel);
                    if (!std::isfinite(up))
                        continue;
                    // The first usable pair sets all four ends, so that their initial values do
                    // not stretch the range.
                    if (!any) {
                        t0 = t1 = across;
                        v0 = v1 = up;
                        any = true;
                    }
                    t0 = std::min(t0, across);
                    t1 = std::max(t1, across);
                    v0 = std::min(v0, up);
                    v1 = std::max(v1, up);
                }
            }
        begin = end;
    }
    toTicks(t0, t1);
    toTicks(v0, v1);
    for (const double t : PlotTicks::ticks(t0, t1, mostTicks))
        timeTicks.push_back({column(t), tickLabel(t)});
    for (const double v : PlotTicks::ticks(v0, v1, mostTicks))
        positionTicks.push_back({row(v), tickLabel(v)});
    addLines(samples, unitsPerPixel, current, shown, horizontal, vertical);

    // A gap splits a series into several lines, so each number is collected once; a series without
    // a usable sample has no line and stays out of the legend.
    std::vector<unsigned> drawn;
    for (const Line& line : lines)
        if (std::find(drawn.begin(), drawn.end(), line.series) == drawn.end())
            drawn.push_back(line.series);
    // The first line of the series and quantity gives the colour; a quantity without a line falls
    // back to its full colour.
    const auto colourOf = [this](unsigned series, std::size_t quantity) {
        for (const Line& line : lines)
            if (line.series == series && line.coordinate == static_cast<int>(quantity))
                return line.colour;
        return quantity == 0   ? xColour
               : quantity == 1 ? yColour
                               : moreColours[(quantity - 2) % moreCount];
    };
    // With a single series the legend names just the quantities. With none, series 0 finds no line
    // and gets the full colours.
    if (drawn.size() <= 1) {
        for (std::size_t k = 0; k < vertical.size(); ++k)
            legend.push_back({drawn.empty() ? colourOf(0, k) : colourOf(drawn[0], k),
                              label(vertical[k], unitName)});
        return;
    }
    // Six drawn series give entries for the first four, then "and 2 more series".
    for (std::size_t k = 0; k < drawn.size() && k < mostLegendSeries; ++k) {
        const std::string name =
            "series " + std::to_string(drawn[k]) + (drawn[k] == current ? " (recording)" : "");
        for (std::size_t q = 0; q < vertical.size(); ++q)
            legend.push_back({colourOf(drawn[k], q), label(vertical[q], unitName) + ", " + name});
    }
    if (drawn.size() > mostLegendSeries)
        legend.push_back(
            {{128, 128, 128},
             "and " + std::to_string(drawn.size() - mostLegendSeries) + " more series"});
}

// t0 falls on the left edge and t1 on the right; the constructor widens an empty range before the
// first call.
double PlotLayout::column(double seconds) const {
    return area.x + (seconds - t0) / (t1 - t0) * area.width;
}

// Pixel rows grow downwards, so v0 is at the bottom: with an area that starts at 10 and is 200
// high, and a range of 0 to 50, 20 gives 10 + 200 - 80 = 130.
double PlotLayout::row(double position) const {
    return area.y + area.height - (position - v0) / (v1 - v0) * area.height;
}

void PlotLayout::addLines(const std::vector<Sample>& samples, double unitsPerPixel,
                          unsigned current, const Shown& shown, const Quantity& horizontal,
                          const std::vector<Quantity>& vertical) {
    const auto isShown = [&shown](unsigned series) { return !shown || shown(series); };
    unsigned lastShown = 0;
    for (std::size_t k = 0; k < samples.size(); ++k)
        if ((k == 0 || samples[k].series != samples[k - 1].series) && isShown(samples[k].series))
            lastShown = samples[k].series;
    // The series in progress has the full colours; without it, the last series shown has them.
    const bool currentShown = current != 0 && lastShown == current;
    // Counts only shown series without the full colours, so a hidden one does not use up a shade;
    // the fourth takes the first shade again.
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
        for (std::size_t coordinate = 0; coordinate < vertical.size(); ++coordinate) {
            Line line;
            line.series = series;
            line.coordinate = static_cast<int>(coordinate);
            if (coordinate < 2)
                line.colour = full ? (coordinate == 0 ? xColour : yColour)
                                   : (coordinate == 0 ? finishedX : finishedY)[finished % shades];
            else
                line.colour = full ? moreColours[(coordinate - 2) % moreCount]
                                   : paler(moreColours[(coordinate - 2) % moreCount], finished);
            // A sample without a number ends the line; the next with one starts another, so
            // that a lost point or a missing derivative is a gap, not a straight line across.
            std::size_t k = begin;
            // Each pass makes at most one line: the values 1, 2, NaN, NaN, 5 give a line of two
            // samples and one of a single sample.
            while (k < end) {
                Line part = line;
                Decimator decimator(part.points);
                for (; k < end; ++k) {
                    const double across = valueOf(samples[k], horizontal, unitsPerPixel);
                    const double up = valueOf(samples[k], vertical[coordinate], unitsPerPixel);
                    if (!std::isfinite(across) || !std::isfinite(up))
                        break;
                    decimator.add({column(across), row(up)});
                }
                // Needed before the test and the move, as the last column's points are still in
                // the decimator.
                decimator.flush();
                if (!part.points.empty())
                    lines.push_back(std::move(part));
                // Skips on the same condition that broke the loop above, so each pass gets past at
                // least one sample and the outer loop ends.
                while (k < end &&
                       (!std::isfinite(valueOf(samples[k], horizontal, unitsPerPixel)) ||
                        !std::isfinite(valueOf(samples[k], vertical[coordinate], unitsPerPixel))))
                    ++k;
            }
        }
        if (!full)
            ++finished;
        begin = end;
    }
}
