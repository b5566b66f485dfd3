/*
 * Grows bright areas by a repeated 3x3 maximum, split into bands on large frames.
 */
#include "process/filters/Dilate.h"

#include "imaging/Serialization.h"

#include <opencv2/imgproc.hpp>

Image& Dilate::apply(Image& image) {
    if (!image.hasData())
        return image;
    inPlace(image, work, [this](cv::Mat& region) {
        // The region may itself lie in work, and bands still read it while others write, so their
        // results need the separate banded.
        inBands(region, banded,
                [this](const cv::Mat& source, cv::Mat& target) { applyToPart(source, target); });
    });
    return image;
}

// With 3 iterations a pixel takes the maximum of the 7 x 7 square around it, so a band depends on
// three rows beyond its own.
void Dilate::applyToPart(const cv::Mat& source, cv::Mat& target) const {
    // An empty kernel selects the library's 3x3 rectangle anchored at its centre.
    cv::dilate(source, target, cv::Mat(), cv::Point(-1, -1), static_cast<int>(iterations));
}

template <class Archive> void Dilate::serialize(Archive& archive, unsigned) {
    using boost::serialization::make_nvp;
    archive& make_nvp("Filter", boost::serialization::base_object<Filter>(*this));
    rangedNvp(archive, Settings::iterations, iterations);
}

ODREL_SERIALIZE_INSTANCES(Dilate);
