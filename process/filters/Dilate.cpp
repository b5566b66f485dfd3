#include "process/filters/Dilate.h"

#include "imaging/Serialization.h"

#include <opencv2/imgproc.hpp>

Image& Dilate::apply(Image& image) {
    if (!image.hasData())
        return image;
    const int times = static_cast<int>(iterations);
    inPlace(image, work, [this, times](cv::Mat& region) {
        inBands(region, banded, [times](const cv::Mat& source, cv::Mat& target) {
            // An empty kernel selects the library's 3x3 rectangle anchored at its centre.
            cv::dilate(source, target, cv::Mat(), cv::Point(-1, -1), times);
        });
    });
    return image;
}

template <class Archive> void Dilate::serialize(Archive& archive, unsigned) {
    using boost::serialization::make_nvp;
    archive& make_nvp("Filter", boost::serialization::base_object<Filter>(*this));
    rangedNvp(archive, Settings::iterations, iterations);
}

ODREL_SERIALIZE_INSTANCES(Dilate);
