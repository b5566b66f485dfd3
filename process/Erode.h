#pragma once

#include "process/Filter.h"

// "Erode": the imaging library's erosion with its default 3x3 rectangle, repeated iterations times.
class Erode : public Filter {
public:
    explicit Erode(unsigned iterations = 1) : Filter("Erode"), iterations(iterations) {}

    Erode* clone() const override { return new Erode(*this); }
    Image& apply(Image& image) override;
    // One pixel per iteration of the 3x3 rectangle.
    int reach() const override { return static_cast<int>(iterations); }

    // Persistent form: "Filter", "Iterations" (0 to 100 when read, else std::runtime_error
    // "Erode::serialize - Iterations out of range").
    template <class Archive> void serialize(Archive& archive, unsigned version);

    unsigned iterations;

private:
    // Holds the channel of interest while it is filtered; this filter's own, kept from frame to
    // frame.
    Image work;
};
