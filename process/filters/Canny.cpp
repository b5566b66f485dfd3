/*
 * Replaces each chosen channel of an image with its edge map, one channel at a time through the
 * work pictures source and edges. The aperture is a number for cv::Canny but is stored by name;
 * one table serves both directions, so a size outside it can be neither saved nor loaded.
 */
#include "process/filters/Canny.h"

#include "imaging/Serialization.h"

#include <boost/serialization/string.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <stdexcept>
#include <utility>

namespace {

const std::array<std::pair<int, const char*>, 3>& apertures() {
    static const std::array<std::pair<int, const char*>, 3> table{{
        {3, "Sobel 3x3"},
        {5, "Sobel 5x5"},
        {7, "Sobel 7x7"},
    }};
    return table;
}

} // namespace

Canny::Canny(double threshold1, double threshold2, int apertureSize)
    : Filter("Canny"), threshold1(threshold1), threshold2(threshold2), apertureSize(apertureSize) {}

Image& Canny::apply(Image& image) {
    if (!image.hasData())
        return image;
    const cv::Rect region = image.getROI();
    const Channels channels = chosenChannels(image);
    // Both ends are included: first 0 and last 2 make three passes, equal ends make one.
    for (unsigned channel = channels.first; channel <= channels.last; ++channel) {
        image.getChannel(channel, source);
        edges.reserve(region.width, region.height, 1, 0);
        // A header on the pixels of edges, not a copy: the result of cv::Canny has to land there
        // for setChannel to pick it up.
        cv::Mat map = edges.view();
        cv::Canny(source.view(), map, threshold1, threshold2, apertureSize);
        image.setChannel(channel, edges);
    }
    return image;
}

bool Canny::apertureName(int size, std::string& name) {
    for (const auto& entry : apertures())
        if (entry.first == size) {
            name = entry.second;
            return true;
        }
    return false;
}

// The match is exact, letter case included; on false, size keeps its value.
bool Canny::apertureFromName(const std::string& name, int& size) {
    for (const auto& entry : apertures())
        if (name == entry.second) {
            size = entry.first;
            return true;
        }
    return false;
}

template <class Archive> void Canny::serialize(Archive& archive, unsigned) {
    using boost::serialization::make_nvp;
    archive& make_nvp("Filter", boost::serialization::base_object<Filter>(*this));
    // Gradient magnitudes of 8-bit pictures stay far below this bound.
    rangedNvp(archive, Settings::threshold1, threshold1);
    rangedNvp(archive, Settings::threshold2, threshold2);
    // When saving, the name is looked up before the item is written: 5 is stored as "Sobel 5x5",
    // while 4 throws first.
    std::string name;
    if constexpr (Archive::is_saving::value)
        if (!apertureName(apertureSize, name))
            throw std::runtime_error("Canny::serialize - Unknown Aperture Size");
    archive& make_nvp("ApertureSize", name);
    if constexpr (Archive::is_loading::value)
        if (!apertureFromName(name, apertureSize))
            throw std::runtime_error("Canny::serialize - Unknown Aperture Size");
}

ODREL_SERIALIZE_INSTANCES(Canny);
