#pragma once

#include "ui/records/PlotLayout.h"

#include <FL/Fl_Widget.H>

#include <string>
#include <vector>

// A plot of any of the Records' columns against the time since its series' first Record or
// against another column (the first point's x and y against time at the start),
// drawn with the toolkit's own drawing calls from a PlotLayout: framed axes with nice tick
// values, labelled with their units, one line per shown series and coordinate, and a legend.
// Positions are shown in pixels or, through the scale, in length units.
class RecordsPlot : public Fl_Widget {
public:
    using Sample = PlotLayout::Sample;

    RecordsPlot(int x, int y, int width, int height);

    // Takes the samples of every series, in series order, and redraws.
    void setSamples(std::vector<Sample> samples);
    // Appends samples of the last series or of new ones, and redraws.
    void addSamples(const std::vector<Sample>& more);
    // Puts more in place of the samples from index from on, and redraws.
    void replaceSamples(std::size_t from, const std::vector<Sample>& more);
    using Quantity = PlotLayout::Quantity;
    // The quantity across and those up; time, and x and y of the first point, at the start.
    void setAxes(Quantity horizontal, std::vector<Quantity> vertical);
    const Quantity& getHorizontal() const { return horizontal; }
    const std::vector<Quantity>& getVertical() const { return vertical; }
    const std::vector<Sample>& getSamples() const { return samples; }
    // The series drawn: those numbered in shown (by their CSV number) and the current one, the
    // series in progress (0: none).
    void setShownSeries(std::vector<unsigned> shown, unsigned current);
    bool isShown(unsigned series) const;
    // Positions times unitsPerPixel, labelled "[unitName]"; 1 and "px" at the start.
    void setUnits(double unitsPerPixel, const std::string& unitName);
    const std::string& getUnitName() const { return unitName; }

    // The plot as drawn at its present size.
    PlotLayout layout() const;
    // The width the legend is drawn with: PlotLayout::legendWidth, or wide enough for its
    // longest label in the legend's font, within the plot. Needs the display.
    int legendWidthOf(const PlotLayout& plot) const;
    // How many times the plot was drawn.
    unsigned long getDrawCount() const { return draws; }

    static constexpr unsigned char xColour[3] = {PlotLayout::xColour.r, PlotLayout::xColour.g,
                                                 PlotLayout::xColour.b};
    static constexpr unsigned char yColour[3] = {PlotLayout::yColour.r, PlotLayout::yColour.g,
                                                 PlotLayout::yColour.b};

protected:
    void draw() override;

private:
    std::vector<Sample> samples;
    Quantity horizontal{PlotLayout::seconds, "time [s]", false};
    std::vector<Quantity> vertical{{PlotLayout::pointX, "x [px]", true},
                                   {PlotLayout::pointY, "y [px]", true}};
    std::vector<unsigned> shownSeries;
    unsigned currentSeries = 0;
    double unitsPerPixel = 1;
    std::string unitName = "px";
    unsigned long draws = 0;
};
