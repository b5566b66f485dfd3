/*
 * Writes a small two-series layout as SVG, picks the text apart with regular expressions and
 * compares the pieces with the layout they came from. The expected values are read from the same
 * PlotLayout, so the checks follow its order of lines, ticks and legend entries. Saving is checked
 * by comparing the file with what write puts into a string stream.
 */
#include "ui/records/PlotSvg.h"
#include "TempDirectory.h"
#include "ui/records/PlotLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Sample = PlotLayout::Sample;

// Series 2 is passed as the one in progress. The layout has an x and a y line per series, so index
// 2 of its lines is the x of series 2.
PlotLayout twoSeries(const std::string& unit = "px") {
    const std::vector<Sample> samples = {{1, 0, 10, 20},  {1, 0.5, 12.5, 18}, {1, 1, 15, 21},
                                         {2, 0, 100, 80}, {2, 0.25, 90, 85},  {2, 2, 70, 95}};
    return PlotLayout(samples, 640, 320, 1, unit, 2);
}

// Returns the first capture group of each match, in text order, so the pattern needs a pair of
// parentheses. The regex is a named variable because the iterator refers to it while it runs.
std::vector<std::string> all(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// The SVG holds the layout's polylines point for point, in their colours, its ticks' labels,
// its titles and its legend, on a picture of the plot's size.
TEST(PlotSvgTest, WritesTheLayoutsLinesTicksAndLabels) {
    const PlotLayout plot = twoSeries();
    std::ostringstream out;
    PlotSvg::write(out, plot);
    const std::string svg = out.str();
    // A backward search from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("width=\"640\" height=\"320\""), std::string::npos);
    const std::vector<std::string> lines = all(svg, "<polyline[^>]* points=\"([^\"]*)\"");
    ASSERT_EQ(lines.size(), plot.getLines().size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::istringstream points(lines[k]);
        for (const PlotLayout::Point& expected : plot.getLines()[k].points) {
            double x = 0, y = 0;
            char comma = 0;
            // Pairs read as x,y with white space between them: the stream skips the space, and the
            // char takes the comma.
            ASSERT_TRUE(points >> x >> comma >> y) << lines[k];
            EXPECT_EQ(comma, ',');
            EXPECT_NEAR(x, expected.x, 1e-3);
            EXPECT_NEAR(y, expected.y, 1e-3);
        }
        double extra = 0;
        EXPECT_FALSE(points >> extra) << "more points than the layout's: " << lines[k];
    }
    const std::vector<std::string> strokes = all(svg, "<polyline[^>]* stroke=\"(#[0-9a-f]{6})\"");
    ASSERT_EQ(strokes.size(), plot.getLines().size());
    EXPECT_EQ(strokes[2], "#dc0000"); // series 2, in progress: x in the full red
    // Order counts here: time ticks, position ticks, both titles, then the legend.
    const std::vector<std::string> texts = all(svg, "<text[^>]*>([^<]*)</text>");
    std::vector<std::string> expected;
    for (const PlotLayout::Tick& tick : plot.getTimeTicks())
        expected.push_back(tick.label);
    for (const PlotLayout::Tick& tick : plot.getPositionTicks())
        expected.push_back(tick.label);
    expected.push_back(plot.getTimeTitle());
    expected.push_back(plot.getPositionTitle());
    for (const PlotLayout::LegendEntry& entry : plot.getLegend())
        expected.push_back(entry.label);
    EXPECT_EQ(texts, expected);
}

TEST(PlotSvgTest, TextsThatMeanSomethingInXmlAreEscaped) {
    std::ostringstream out;
    PlotSvg::write(out, twoSeries("a<b&\"c\""));
    EXPECT_NE(out.str().find("position [a&lt;b&amp;&quot;c&quot;]"), std::string::npos);
    // The unit also stands in the legend's labels, so an unescaped copy there would be found too.
    EXPECT_EQ(out.str().find("a<b"), std::string::npos);
}

TEST(PlotSvgTest, SaveWritesTheFileOrReportsIt) {
    const TempDirectory directory("odrel-svg");
    const std::string name = directory.path("plot.svg");
    PlotSvg::save(name, twoSeries());
    std::ifstream file(name);
    std::ostringstream saved, written;
    saved << file.rdbuf();
    PlotSvg::write(written, twoSeries());
    EXPECT_EQ(saved.str(), written.str());
    try {
        PlotSvg::save("/nonexistent-folder/plot.svg", twoSeries());
        // FAIL returns from the test without throwing, so the catch below cannot swallow it.
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(
            std::string(error.what())
                .rfind("PlotSvg::save - Cannot write the file \"/nonexistent-folder/plot.svg\"", 0),
            0u)
            << error.what();
    }
}

} // namespace
