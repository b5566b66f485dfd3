#pragma once

#include <functional>
#include <string>
#include <vector>

// Where everything of the Records plot goes, in pixels of a plot of the given size: the plot
// area, the ticks with their labels, the axis titles, the legend and polylines per shown series
// and quantity plotted (one quantity, time at the start, across; one or more, x and y at the
// start, up). The toolkit's drawing and the SVG file are both made from it, so that
// they show the same plot.
class PlotLayout {
public:
    // One Record as plotted: its series (numbered as the CSV numbers them), the seconds since the
    // series' first Record, the first point in pixels and the numbers of every column after
    // "time [s]" (RecordRow::values; NaN where there is none).
    struct Sample {
        unsigned series;
        double seconds;
        double x;
        double y;
        std::vector<double> values = {};
    };
    // What an axis shows: the seconds, the sample's x or y, or its values[source]; the header
    // of its column, its unit in brackets at the end; whether it is a position in pixels, shown
    // times unitsPerPixel in unitName.
    static constexpr int seconds = -3;
    static constexpr int pointX = -2;
    static constexpr int pointY = -1;
    struct Quantity {
        int source;
        std::string header;
        bool position;
    };
    struct Colour {
        unsigned char r, g, b;
        bool operator==(const Colour& other) const {
            return r == other.r && g == other.g && b == other.b;
        }
    };
    struct Point {
        double x, y;
    };
    struct Tick {
        double at; // the pixel column (time axis) or row (position axis)
        std::string label;
    };
    struct Line {
        unsigned series;
        int coordinate; // the index of its vertical quantity: 0 x, 1 y at the start
        Colour colour;
        std::vector<Point> points;
    };
    struct LegendEntry {
        Colour colour;
        std::string label;
    };
    struct Area {
        int x, y, width, height;
    };

    // The current series' colours of the first two vertical quantities; finished series take
    // paler shades of the same hues. Further quantities take further hues.
    static constexpr Colour xColour = {220, 0, 0};
    static constexpr Colour yColour = {0, 0, 220};
    // Room for the tick labels and the axis titles around the plot area.
    static constexpr int left = 60;
    static constexpr int right = 16;
    static constexpr int top = 36;
    static constexpr int bottom = 40;
    static constexpr int mostTicks = 8;
    // The legend: its width, top right, and the height of one entry.
    static constexpr int legendWidth = 170;
    static constexpr int legendLine = 14;

    // Lays out the samples (in series order) for a plot of width x height pixels. Positions are
    // multiplied by unitsPerPixel and labelled with unitName ("px", or the scale's unit); the
    // series numbered current is marked as the one in progress in the legend (0: none).
    // A polyline keeps, of the samples that fall into one pixel column, the first, the lowest,
    // the highest and the last, so that it holds at most four points a column whatever the
    // count of Records and still reaches every extreme.
    // shown tells the series drawn (all when it is empty); the others are left out as if they
    // were not among the samples.
    using Shown = std::function<bool(unsigned series)>;
    PlotLayout(const std::vector<Sample>& samples, int width, int height, double unitsPerPixel,
               const std::string& unitName, unsigned current, const Shown& shown = Shown());
    // The same of the quantity horizontal across and those of vertical up. Samples where one
    // of the two is NaN are left out, and their lines broken there. The titles are the headers
    // (positions in unitName); up, "position [unitName]" when all are positions, else the one
    // header, else "value [<units>]" with the units of all, each once.
    PlotLayout(const std::vector<Sample>& samples, int width, int height, double unitsPerPixel,
               const std::string& unitName, unsigned current, const Shown& shown,
               const Quantity& horizontal, const std::vector<Quantity>& vertical);
    // The header with a position's unit in unitName.
    static std::string label(const Quantity& quantity, const std::string& unitName);
    // The quantity's value of the sample, in the plot's units.
    static double valueOf(const Sample& sample, const Quantity& quantity, double unitsPerPixel);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    const Area& getArea() const { return area; }
    const std::vector<Tick>& getTimeTicks() const { return timeTicks; }
    const std::vector<Tick>& getPositionTicks() const { return positionTicks; }
    const std::string& getTimeTitle() const { return timeTitle; }
    const std::string& getPositionTitle() const { return positionTitle; }
    const std::vector<LegendEntry>& getLegend() const { return legend; }
    const std::vector<Line>& getLines() const { return lines; }

    // The pixel column of a time, the pixel row of a position (in the plot's units).
    double column(double seconds) const;
    double row(double position) const;

private:
    void addLines(const std::vector<Sample>& samples, double unitsPerPixel, unsigned current,
                  const Shown& shown, const Quantity& horizontal,
                  const std::vector<Quantity>& vertical);

    int width;
    int height;
    Area area;
    double t0 = 0, t1 = 1, v0 = 0, v1 = 1;
    std::vector<Tick> timeTicks;
    std::vector<Tick> positionTicks;
    std::string timeTitle;
    std::string positionTitle;
    std::vector<LegendEntry> legend;
    std::vector<Line> lines;
};
