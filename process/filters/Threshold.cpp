/*
 * Compares pixels with a fixed level through cv::threshold and translates between the library's
 * type codes and their display names. apply() hands the pixels to applyToPart(), which does the
 * filtering and changes no member. The stored form holds the type by name, so serialize() depends
 * on both lookups: typeName() before writing and typeFromName() after reading.
 */
#include "process/filters/Threshold.h"

#include "imaging/Serialization.h"

#include <boost/serialization/string.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <stdexcept>
#include <utility>

namespace {

// The library's own threshold codes, which are what the filter passes on.
const std::array<std::pair<int, const char*>, 5>& types() {
    // These names are also what serialize() stores: renaming an entry makes settings saved under
    // the old name fail to load.
    static const std::array<std::pair<int, const char*>, 5> table{{
        {cv::THRESH_BINARY, "Binary"},
        {cv::THRESH_BINARY_INV, "Binary Inverse"},
        {cv::THRESH_TRUNC, "Truncate"},
        {cv::THRESH_TOZERO, "To Zero"},
        {cv::THRESH_TOZERO_INV, "To Zero Inverse"},
    }};
    return table;
}

} // namespace

Threshold::Threshold(double threshold, int type)
    : Filter("Threshold"), threshold(threshold), type(type) {}

Image& Threshold::apply(Image& image) {
    if (!image.hasData())
        return image;
    // Source and target are the same matrix, so the result replaces the pixels it came from.
    inPlace(image, work, [this](cv::Mat& region) { applyToPart(region, region); });
    return image;
}

void Threshold::applyToPart(const cv::Mat& source, cv::Mat& target) const {
    // The 255 matters to the two binary types only. With level 48 and "To Zero", a pixel of 48
    // becomes 0 and one of 49 stays 49.
    cv::threshold(source, target, threshold, 255.0, type);
}

bool Threshold::typeName(int code, std::string& name) {
    for (const auto& entry : types())
        if (entry.first == code) {
            name = entry.second;
            return true;
        }
    return false;
}

bool Threshold::typeFromName(const std::string& name, int& code) {
    for (const auto& entry : types())
        if (name == entry.second) {
            code = entry.first;
            return true;
        }
    return false;
}

template <class Archive> void Threshold::serialize(Archive& archive, unsigned) {
    using boost::serialization::make_nvp;
    archive& make_nvp("Filter", boost::serialization::base_object<Filter>(*this));
    // The dialog offers 0 to 255, the range of the 8-bit pictures filtered.
    rangedNvp(archive, Settings::threshold, threshold);
    std::string name;
    // The lookup comes before the item is written, so a code without a name throws instead of
    // storing an empty type.
    if constexpr (Archive::is_saving::value)
        if (!typeName(type, name))
            throw std::runtime_error("Threshold::serialize - Unknown Threshold Type");
    archive& make_nvp("Type", name);
    if constexpr (Archive::is_loading::value)
        if (!typeFromName(name, type))
            throw std::runtime_error("Threshold::serialize - Unknown Threshold Type");
}

ODREL_SERIALIZE_INSTANCES(Threshold);
