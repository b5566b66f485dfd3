// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "ui/records/RecordsPlot.h"

#include <FL/Fl.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <memory>
#include <string>
#include <vector>

namespace {

// The plot as it draws itself, as RGB rows.
std::unique_ptr<Fl_RGB_Image> drawn(RecordsPlot& plot) {
    Fl_Image_Surface surface(plot.w(), plot.h());
    surface.set_current();
    surface.draw(&plot);
    std::unique_ptr<Fl_RGB_Image> picture(surface.image());
    Fl_Display_Device::display_device()->set_current();
    return picture;
}

bool isWhite(const Fl_RGB_Image& picture, int x, int y) {
    const unsigned char* pixel =
        reinterpret_cast<const unsigned char*>(picture.data()[0]) + (y * picture.w() + x) * 3;
    return pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
}

} // namespace

// Three series, the third in progress, give the legend's longest labels ("y [px], series 3
// (recording)"): the legend is wide enough for each, and none reaches into the plot's right
// margin, where it would be cut off at the edge.
TEST(RecordsPlotLegendTest, TheLegendHoldsItsLongestLabelWithinThePlot) {
    Fl::visual(FL_RGB);
    RecordsPlot plot(0, 0, 640, 300);
    std::vector<RecordsPlot::Sample> samples;
    for (unsigned series = 1; series <= 3; ++series)
        for (int k = 0; k < 5; ++k)
            samples.push_back({series, 0.5 * k, 100.0 + 10 * k + series, 200.0 - 5 * k});
    plot.setSamples(samples);
    plot.setShownSeries({1, 2}, 3);
    const PlotLayout layout = plot.layout();
    ASSERT_EQ(layout.getLegend().size(), 6u);
    EXPECT_EQ(layout.getLegend().back().label, "y [px], series 3 (recording)");

    const int width = plot.legendWidthOf(layout);
    fl_font(FL_HELVETICA, 11);
    for (const PlotLayout::LegendEntry& entry : layout.getLegend())
        EXPECT_GE(width - 20, fl_width(entry.label.c_str())) << entry.label;
    EXPECT_LE(width, plot.w() - PlotLayout::right);

    const std::unique_ptr<Fl_RGB_Image> picture = drawn(plot);
    ASSERT_EQ(picture->d(), 3);
    const int legendBottom = 4 + PlotLayout::legendLine * 6;
    int inLegend = 0;
    for (int y = 4; y < legendBottom; ++y) {
        // Past the plot area's frame, whose right edge is the margin's first column.
        for (int x = plot.w() - PlotLayout::right + 1; x < plot.w(); ++x)
            EXPECT_TRUE(isWhite(*picture, x, y)) << x << ", " << y;
        for (int x = plot.w() - PlotLayout::right - width; x < plot.w() - PlotLayout::right; ++x)
            inLegend += isWhite(*picture, x, y) ? 0 : 1;
    }
    EXPECT_GT(inLegend, 0);
}

// A short legend keeps the width it always had.
TEST(RecordsPlotLegendTest, AShortLegendKeepsItsWidth) {
    Fl::visual(FL_RGB);
    RecordsPlot plot(0, 0, 640, 300);
    plot.setSamples({{1, 0, 1, 2}, {1, 1, 2, 3}});
    const PlotLayout layout = plot.layout();
    ASSERT_EQ(layout.getLegend().size(), 2u);
    EXPECT_EQ(plot.legendWidthOf(layout), PlotLayout::legendWidth);
}
