#include "ui/records/PlotLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Sample = PlotLayout::Sample;

constexpr int width = 640;
constexpr int height = 320;

// A damped swing of x about 320 px over 10 s, y rising slowly, sampled count times.
std::vector<Sample> swing(unsigned series, std::size_t count) {
    std::vector<Sample> samples;
    for (std::size_t k = 0; k < count; ++k) {
        const double t = 10.0 * k / (count - 1);
        samples.push_back({series, t, 320 + 200 * std::exp(-0.2 * t) * std::cos(2 * t), 100 + t});
    }
    return samples;
}

const PlotLayout::Line& lineOf(const PlotLayout& plot, unsigned series, int coordinate) {
    for (const PlotLayout::Line& line : plot.getLines())
        if (line.series == series && line.coordinate == coordinate)
            return line;
    throw std::logic_error("no such line");
}

struct UnitCase {
    double unitsPerPixel;
    const char* name;
    const char* title;
};

std::ostream& operator<<(std::ostream& out, const UnitCase& c) {
    return out << c.unitsPerPixel << " " << c.name;
}

class PlotLayoutUnitsTest : public testing::TestWithParam<UnitCase> {};

// Every point of the curves lies where its position in the chosen unit falls on the axis, and
// the axis' ticks span the positions in that unit.
TEST_P(PlotLayoutUnitsTest, PositionsAreShownInTheChosenUnit) {
    const UnitCase& c = GetParam();
    const std::vector<Sample> samples = swing(1, 50);
    const PlotLayout plot(samples, width, height, c.unitsPerPixel, c.name, 1);
    EXPECT_EQ(plot.getPositionTitle(), c.title);
    EXPECT_EQ(plot.getTimeTitle(), "time [s]");
    const PlotLayout::Line& x = lineOf(plot, 1, 0);
    const PlotLayout::Line& y = lineOf(plot, 1, 1);
    // Fifty samples over 580 columns: no two in one column, none left out.
    ASSERT_EQ(x.points.size(), samples.size());
    ASSERT_EQ(y.points.size(), samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        EXPECT_NEAR(x.points[k].x, plot.column(samples[k].seconds), 1e-9);
        EXPECT_NEAR(x.points[k].y, plot.row(samples[k].x * c.unitsPerPixel), 1e-9);
        EXPECT_NEAR(y.points[k].y, plot.row(samples[k].y * c.unitsPerPixel), 1e-9);
    }
    // The ticks' labels are their values in that unit, and they span every position.
    const std::vector<PlotLayout::Tick>& ticks = plot.getPositionTicks();
    ASSERT_GE(ticks.size(), 2u);
    for (const PlotLayout::Tick& tick : ticks)
        EXPECT_NEAR(tick.at, plot.row(std::stod(tick.label)), 1e-6) << tick.label;
    const double lowest = std::stod(ticks.front().label);
    const double highest = std::stod(ticks.back().label);
    for (const Sample& s : samples) {
        EXPECT_LE(lowest, std::min(s.x, s.y) * c.unitsPerPixel);
        EXPECT_GE(highest, std::max(s.x, s.y) * c.unitsPerPixel);
    }
    // The axis ends on ticks: the first and last fill the area.
    const PlotLayout::Area& area = plot.getArea();
    EXPECT_NEAR(ticks.front().at, area.y + area.height, 1e-9);
    EXPECT_NEAR(ticks.back().at, area.y, 1e-9);
    EXPECT_EQ(plot.getLegend().size(), 2u);
    EXPECT_EQ(plot.getLegend()[0].label, std::string("x [") + c.name + "]");
    EXPECT_EQ(plot.getLegend()[1].label, std::string("y [") + c.name + "]");
}

INSTANTIATE_TEST_SUITE_P(Units, PlotLayoutUnitsTest,
                         testing::Values(UnitCase{1, "px", "position [px]"},
                                         UnitCase{0.075, "length unit", "position [length unit]"},
                                         UnitCase{250, "length unit", "position [length unit]"}));

TEST(PlotLayoutTest, TimeTicksAreLabelledWithTheirSeconds) {
    const PlotLayout plot(swing(1, 20), width, height, 1, "px", 1);
    std::vector<std::string> labels;
    for (const PlotLayout::Tick& tick : plot.getTimeTicks()) {
        labels.push_back(tick.label);
        EXPECT_NEAR(tick.at, plot.column(std::stod(tick.label)), 1e-9);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"0", "2", "4", "6", "8", "10"}));
    EXPECT_NEAR(plot.column(0), plot.getArea().x, 1e-9);
    EXPECT_NEAR(plot.column(10), plot.getArea().x + plot.getArea().width, 1e-9);
}

// 100,000 Records leave at most four points a pixel column, and the curve still reaches the
// highest and the lowest position and both ends.
TEST(PlotLayoutTest, ManyRecordsAreThinnedToThePlotsWidthKeepingTheExtremes) {
    const std::vector<Sample> samples = swing(1, 100000);
    const PlotLayout plot(samples, width, height, 1, "px", 1);
    const PlotLayout::Line& x = lineOf(plot, 1, 0);
    EXPECT_LE(x.points.size(), 4u * (plot.getArea().width + 1));
    EXPECT_GT(x.points.size(), static_cast<std::size_t>(plot.getArea().width));
    double low = samples[0].x, high = samples[0].x;
    for (const Sample& s : samples) {
        low = std::min(low, s.x);
        high = std::max(high, s.x);
    }
    double top = x.points[0].y, bottom = x.points[0].y;
    for (const PlotLayout::Point& p : x.points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    EXPECT_DOUBLE_EQ(top, plot.row(high));
    EXPECT_DOUBLE_EQ(bottom, plot.row(low));
    EXPECT_DOUBLE_EQ(x.points.front().x, plot.column(0));
    EXPECT_DOUBLE_EQ(x.points.back().x, plot.column(10));
    EXPECT_DOUBLE_EQ(x.points.back().y, plot.row(samples.back().x));
    // In time order.
    for (std::size_t k = 1; k < x.points.size(); ++k)
        ASSERT_LE(x.points[k - 1].x, x.points[k].x) << k;
}

// Each series has a line of its own per coordinate; the one in progress has the full colours,
// and finished ones others, named in the legend.
TEST(PlotLayoutTest, SeveralSeriesAreToldApartInTheLegend) {
    std::vector<Sample> samples = swing(1, 10);
    for (const Sample& s : swing(3, 10))
        samples.push_back(s);
    const PlotLayout plot(samples, width, height, 1, "px", 3);
    ASSERT_EQ(plot.getLines().size(), 4u);
    EXPECT_EQ(lineOf(plot, 3, 0).colour, PlotLayout::xColour);
    EXPECT_EQ(lineOf(plot, 3, 1).colour, PlotLayout::yColour);
    EXPECT_FALSE(lineOf(plot, 1, 0).colour == PlotLayout::xColour);
    EXPECT_FALSE(lineOf(plot, 1, 1).colour == PlotLayout::yColour);
    EXPECT_FALSE(lineOf(plot, 1, 0).colour == lineOf(plot, 1, 1).colour);
    std::vector<std::string> labels;
    for (const PlotLayout::LegendEntry& entry : plot.getLegend())
        labels.push_back(entry.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"x [px], series 1", "y [px], series 1",
                                                "x [px], series 3 (recording)",
                                                "y [px], series 3 (recording)"}));
    EXPECT_EQ(plot.getLegend()[2].colour, PlotLayout::xColour);
}

TEST(PlotLayoutTest, TheLegendNamesFourSeriesAndCountsTheRest) {
    std::vector<Sample> samples;
    for (unsigned series = 1; series <= 6; ++series)
        for (const Sample& s : swing(series, 5))
            samples.push_back(s);
    const PlotLayout plot(samples, width, height, 1, "px", 0);
    EXPECT_EQ(plot.getLines().size(), 12u);
    ASSERT_EQ(plot.getLegend().size(), 9u);
    EXPECT_EQ(plot.getLegend().back().label, "and 2 more series");
    // Without a series in progress the last one has the full colours.
    EXPECT_EQ(lineOf(plot, 6, 0).colour, PlotLayout::xColour);
}

TEST(PlotLayoutTest, NoRecordsGiveAnEmptyFramedPlot) {
    const PlotLayout plot({}, width, height, 1, "px", 0);
    EXPECT_TRUE(plot.getLines().empty());
    EXPECT_GE(plot.getTimeTicks().size(), 2u);
    EXPECT_GE(plot.getPositionTicks().size(), 2u);
    EXPECT_EQ(plot.getArea().width, width - PlotLayout::left - PlotLayout::right);
}

// A still point (every position the same) still gets an axis around it.
TEST(PlotLayoutTest, AStillPointLiesInsideItsAxis) {
    const std::vector<Sample> samples = {{1, 0, 50, 50}, {1, 1, 50, 50}};
    const PlotLayout plot(samples, width, height, 1, "px", 1);
    const PlotLayout::Area& area = plot.getArea();
    for (const PlotLayout::Point& p : lineOf(plot, 1, 0).points) {
        EXPECT_GT(p.y, area.y);
        EXPECT_LT(p.y, area.y + area.height);
    }
}

// Series left out by the filter are neither drawn nor counted in the axes' ranges.
TEST(PlotLayoutTest, SeriesNotShownAreLeftOutOfTheLinesAndTheAxes) {
    std::vector<Sample> all = swing(1, 30);
    std::vector<Sample> far;
    for (Sample s : swing(2, 30)) {
        s.x += 5000;
        s.seconds *= 4;
        far.push_back(s);
    }
    all.insert(all.end(), far.begin(), far.end());
    for (const Sample& s : swing(3, 30))
        all.push_back(s);
    const PlotLayout filtered(all, width, height, 1, "px", 3,
                              [](unsigned series) { return series != 2; });
    std::vector<Sample> without = swing(1, 30);
    for (const Sample& s : swing(3, 30))
        without.push_back(s);
    const PlotLayout expected(without, width, height, 1, "px", 3);
    ASSERT_EQ(filtered.getLines().size(), expected.getLines().size());
    for (std::size_t k = 0; k < expected.getLines().size(); ++k) {
        const PlotLayout::Line& a = filtered.getLines()[k];
        const PlotLayout::Line& b = expected.getLines()[k];
        EXPECT_EQ(a.series, b.series);
        EXPECT_EQ(a.colour, b.colour);
        ASSERT_EQ(a.points.size(), b.points.size());
        for (std::size_t p = 0; p < a.points.size(); ++p) {
            EXPECT_DOUBLE_EQ(a.points[p].x, b.points[p].x);
            EXPECT_DOUBLE_EQ(a.points[p].y, b.points[p].y);
        }
    }
    EXPECT_EQ(filtered.getPositionTicks().back().label, expected.getPositionTicks().back().label);
    EXPECT_EQ(filtered.getTimeTicks().back().label, "10");
}

} // namespace
