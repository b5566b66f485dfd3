#pragma once

#include "process/Setting.h"
#include "process/filters/Filter.h"

// "Erode": the imaging library's erosion with its default 3x3 rectangle, repeated iterations times.
class Erode : public Filter {
public:
    // The setting, described once. Each iteration is a pass over the frame.
    struct Settings {
        static constexpr Setting iterations{Setting::Kind::Count,
                                            "Erode",
                                            "Iterations",
                                            1,
                                            0,
                                            100,
                                            "Erode - Iterations out of range",
                                            "Iterations",
                                            "0 to 100 times the 3 x 3 filter is applied",
                                            nullptr,
                                            "0 to 100 times",
                                            1,
                                            1};
        static constexpr const Setting* all[] = {&iterations};
    };

    explicit Erode(unsigned iterations = static_cast<unsigned>(Settings::iterations.byDefault))
        : Filter("Erode"), iterations(iterations) {}

    Erode* clone() const override { return new Erode(*this); }
    Image& apply(Image& image) override;
    void applyToPart(const cv::Mat& source, cv::Mat& target) const override;
    // One pixel per iteration of the 3x3 rectangle.
    int reach() const override { return static_cast<int>(iterations); }

    // Persistent form: "Filter", "Iterations" (0 to 100 when read, else std::runtime_error
    // "Erode::serialize - Iterations out of range").
    template <class Archive> void serialize(Archive& archive, unsigned version);

    // Throws std::invalid_argument "Erode - Iterations out of range" outside its range.
    void setIterations(unsigned count) { iterations = Settings::iterations.checked(count); }

    unsigned iterations;

private:
    // Holds the channel of interest while it is filtered; this filter's own, kept from frame to
    // frame.
    Image work;
    // Holds the bands' results of a large frame (Filter::inBands); kept likewise.
    Image banded;
};
