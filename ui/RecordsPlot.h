#pragma once

#include <FL/Fl_Widget.H>

#include <vector>

// A plot of the followed point's x and y in pixels against the time since its series' first
// Record, drawn with the toolkit's own drawing calls: x red, y blue, one line per series, framed
// axes with nice tick values, labelled with their units, and a legend.
class RecordsPlot : public Fl_Widget {
public:
    struct Sample {
        unsigned series;
        double seconds;
        double x;
        double y;
    };

    RecordsPlot(int x, int y, int width, int height);

    // Takes the samples, in series order, and redraws.
    void setSamples(std::vector<Sample> samples);
    const std::vector<Sample>& getSamples() const { return samples; }

    static constexpr unsigned char xColour[3] = {220, 0, 0};
    static constexpr unsigned char yColour[3] = {0, 0, 220};

protected:
    void draw() override;

private:
    std::vector<Sample> samples;
};
