/*
 * Smooths an image by halving each chosen channel and enlarging it again, which loses fine detail
 * on the way.
 */
#include "process/filters/Denoise.h"

#include "imaging/Serialization.h"

#include <opencv2/imgproc.hpp>

Image& Denoise::apply(Image& image) {
    if (!image.hasData())
        return image;
    Image::RoiKeeper keeper(image);
    const cv::Rect& region = keeper.getRect();
    const int halfWidth = region.width / 2;
    const int halfHeight = region.height / 2;
    // A region one pixel wide or high has no even part to filter.
    if (halfWidth == 0 || halfHeight == 0)
        return image;
    half.reserve(halfWidth, halfHeight, 1, 0);
    // A 7 x 5 region gives a 3 x 2 half and is filtered as 6 x 4; keeper puts the 7 x 5 region
    // back on return.
    image.setROI(cv::Rect(region.x, region.y, 2 * halfWidth, 2 * halfHeight));
    const Channels channels = chosenChannels(image);
    for (unsigned channel = channels.first; channel <= channels.last; ++channel) {
        image.getChannel(channel, full);
        cv::Mat down = half.view();
        cv::pyrDown(full.view(), down, down.size());
        // up is a header over full that already has the requested size, so pyrUp writes into full,
        // which setChannel then stores.
        cv::Mat up = full.view();
        cv::pyrUp(down, up, up.size());
        image.setChannel(channel, full);
    }
    return image;
}

template <class Archive> void Denoise::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Filter",
                                            boost::serialization::base_object<Filter>(*this));
}

ODREL_SERIALIZE_INSTANCES(Denoise);
