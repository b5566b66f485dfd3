#pragma once

#include "process/filters/Filter.h"

// "No Filter": leaves the frame as it is.
class DoNothing : public Filter {
public:
    DoNothing() : Filter("No Filter") {}

    DoNothing* clone() const override { return new DoNothing(*this); }
    Image& apply(Image& image) override { return image; }
    int reach() const override { return 0; }
    void applyToPart(const cv::Mat& source, cv::Mat& target) const override {
        if (target.data != source.data)
            source.copyTo(target);
    }

    // Persistent form: "Filter" (the base part).
    template <class Archive> void serialize(Archive& archive, unsigned version);
};
