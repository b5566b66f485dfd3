#pragma once

#include "process/Filter.h"

// "Dilate": the imaging library's dilation with its default 3x3 rectangle, repeated iterations
// times.
class Dilate : public Filter {
public:
    explicit Dilate(unsigned iterations = 1) : Filter("Dilate"), iterations(iterations) {}

    Dilate* clone() const override { return new Dilate(*this); }
    Image& apply(Image& image) override;
    // One pixel per iteration of the 3x3 rectangle.
    int reach() const override { return static_cast<int>(iterations); }

    // Persistent form: "Filter", "Iterations" (0 to 100 when read, else std::runtime_error
    // "Dilate::serialize - Iterations out of range").
    template <class Archive> void serialize(Archive& archive, unsigned version);

    unsigned iterations;

private:
    // Holds the channel of interest while it is filtered; this filter's own, kept from frame to
    // frame.
    Image work;
};
