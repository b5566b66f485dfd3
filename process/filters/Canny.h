#pragma once

#include "process/Setting.h"
#include "process/filters/Filter.h"

#include <string>

// "Canny": the imaging library's Canny edge map, computed for each chosen channel on its own.
class Canny : public Filter {
public:
    // The number settings, each described once; the aperture is chosen by name (apertureName).
    // The thresholds apply to the gradient's magnitude, which the larger apertures take far
    // beyond 255.
    struct Settings {
        static constexpr Setting threshold1{
            Setting::Kind::Number,
            "Canny",
            "Threshold1",
            0,
            0,
            100000,
            "Canny - Threshold 1 out of range",
            "Threshold 1",
            "0 to 100000: the lower edge threshold; edges weaker than the lower of the two "
            "thresholds are dropped",
            nullptr,
            "0 to 100000",
            1,
            1};
        static constexpr Setting threshold2{
            Setting::Kind::Number,
            "Canny",
            "Threshold2",
            50,
            0,
            100000,
            "Canny - Threshold 2 out of range",
            "Threshold 2",
            "0 to 100000: the upper edge threshold; edges stronger than the higher of the two "
            "thresholds start an edge",
            nullptr,
            "0 to 100000",
            1,
            1};
        static constexpr const Setting* all[] = {&threshold1, &threshold2};
    };

    // apertureSize is the Sobel aperture: 3, 5 or 7.
    explicit Canny(double threshold1 = Settings::threshold1.byDefault,
                   double threshold2 = Settings::threshold2.byDefault, int apertureSize = 3);

    Canny* clone() const override { return new Canny(*this); }
    Image& apply(Image& image) override;
    // The hysteresis follows an edge across the whole frame.
    int reach() const override { return unbounded; }

    // The display name of an aperture size 3, 5 or 7 ("Sobel 3x3", "Sobel 5x5", "Sobel 7x7");
    // false and name unchanged for any other size.
    static bool apertureName(int size, std::string& name);
    // The size of a display name (exact, case-sensitive); false and size unchanged otherwise.
    static bool apertureFromName(const std::string& name, int& size);

    // Persistent form: "Filter", "Threshold1", "Threshold2" (each 0 to 100000 when read, else
    // std::runtime_error "Canny::serialize - <item> out of range"), "ApertureSize" (the display
    // name).
    // A size without display name, or a name without size, gives std::runtime_error
    // "Canny::serialize - Unknown Aperture Size".
    template <class Archive> void serialize(Archive& archive, unsigned version);

    // Throw std::invalid_argument with the setting's range error outside its range.
    void setThreshold1(double value) { threshold1 = Settings::threshold1.checked(value); }
    void setThreshold2(double value) { threshold2 = Settings::threshold2.checked(value); }

    double threshold1;
    double threshold2;
    int apertureSize;

private:
    // This filter's own, kept from frame to frame: they grow to the largest region seen and are
    // otherwise only given a new region, so a steady stream of frames allocates none.
    Image source;
    Image edges;
};
