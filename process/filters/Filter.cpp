/*
 * Holds what the filters share: the choice of channels, the refusal to work on parts, and the
 * stored name.
 */
#include "process/filters/Filter.h"

#include "imaging/LoadedObjects.h"
#include "imaging/Serialization.h"

#include <boost/serialization/string.hpp>

#include <stdexcept>

// Channels count from 1 and 0 means no channel of interest: channel 2 gives {2, 2}, none on a
// three-channel image gives {1, 3}.
Filter::Channels Filter::chosenChannels(const Image& image) {
    const int channel = image.getCOI();
    if (channel != 0)
        return {static_cast<unsigned>(channel), static_cast<unsigned>(channel)};
    return {1, static_cast<unsigned>(image.getNChannels())};
}

void Filter::applyToPart(const cv::Mat&, cv::Mat&) const {
    throw std::logic_error("Filter::applyToPart - Unbounded reach");
}

template <class Archive> void Filter::serialize(Archive& archive, unsigned) {
    // Filters are read only through pointers, so one read here is an object the archive made.
    if constexpr (Archive::is_loading::value)
        LoadedObjects::of(archive).add(this);
    // The filter is noted before this read, so its owner can still claim and free it if the read
    // fails.
    archive& boost::serialization::make_nvp("Name", name);
}

ODREL_SERIALIZE_INSTANCES(Filter);
