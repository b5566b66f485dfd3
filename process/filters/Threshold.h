#pragma once

#include "process/Setting.h"
#include "process/filters/Filter.h"

#include <string>

// "Threshold": the imaging library's fixed-level threshold with the maximum value 255.
class Threshold : public Filter {
public:
    // The number setting, described once; the type is chosen by name (typeName).
    struct Settings {
        static constexpr Setting threshold{
            Setting::Kind::Number,
            "Threshold",
            "Threshold",
            128,
            0,
            255,
            "Threshold - Threshold out of range",
            "Threshold",
            "0 to 255 grey levels: the level the type compares every pixel with",
            nullptr,
            "0 to 255 grey levels",
            1,
            1};
        static constexpr const Setting* all[] = {&threshold};
    };

    // type is the library's threshold code, 0 to 4 (table of typeName).
    explicit Threshold(double threshold = Settings::threshold.byDefault, int type = 0);

    Threshold* clone() const override { return new Threshold(*this); }
    Image& apply(Image& image) override;
    void applyToPart(const cv::Mat& source, cv::Mat& target) const override;
    // Each pixel by itself.
    int reach() const override { return 0; }

    // The display name of a threshold code 0 to 4 ("Binary", "Binary Inverse", "Truncate",
    // "To Zero", "To Zero Inverse"); false and name unchanged for any other code.
    static bool typeName(int type, std::string& name);
    // The code of a display name (exact, case-sensitive); false and type unchanged otherwise.
    static bool typeFromName(const std::string& name, int& type);

    // Persistent form: "Filter", "Threshold" (0 to 255 when read, else std::runtime_error
    // "Threshold::serialize - Threshold out of range"), "Type" (the display name). A code without
    // display name, or a name without code, gives std::runtime_error "Threshold::serialize -
    // Unknown Threshold Type".
    template <class Archive> void serialize(Archive& archive, unsigned version);

    // Throws std::invalid_argument "Threshold - Threshold out of range" outside its range.
    void setThreshold(double value) { threshold = Settings::threshold.checked(value); }

    double threshold;
    int type;

private:
    // Holds the channel of interest while it is filtered; this filter's own, kept from frame to
    // frame.
    Image work;
};
