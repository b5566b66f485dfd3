#pragma once

#include "process/filters/Filter.h"

// "Low-Pass": the imaging library's pyramid down and up with its 5x5 Gaussian, for each chosen
// channel on its own. Works on the region rounded down to even width and height, so an odd last
// column or row stays as it is; the region of interest is the same afterwards, also after an
// error.
class Denoise : public Filter {
public:
    Denoise() : Filter("Low-Pass") {}

    Denoise* clone() const override { return new Denoise(*this); }
    Image& apply(Image& image) override;
    // Halving samples every second pixel counted from the region's origin, so a part of the
    // frame is halved on another grid than the whole frame may be.
    int reach() const override { return unbounded; }

    // Persistent form: "Filter" (the base part).
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    // This filter's own, kept from frame to frame: they grow to the largest region seen and are
    // otherwise only given a new region, so a steady stream of frames allocates none.
    Image full;
    Image half;
};
