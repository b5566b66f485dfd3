/*
 * Passes each frame to the base class step and stores the stage as its PointSource part followed
 * by its Preparation. One serialize template both writes and reads, so the order of the two items
 * belongs to the stored format.
 */
#include "process/Tracking.h"

#include "imaging/Image.h"
#include "imaging/Serialization.h"

Tracking::Tracking() : PointSource("Tracking") {}

Tracking::~Tracking() = default;

void Tracking::setup() {}

void Tracking::process(Image& image) { Process::process(image); }

bool Tracking::getPoint(Point2D&) const { return false; }

void Tracking::setPoint(const Point2D& p) { point = p; }

void Tracking::reset() {}

template <class Archive> void Tracking::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("PointSource",
                                            boost::serialization::base_object<PointSource>(*this));
    archive& boost::serialization::make_nvp("Preparation", preparation);
}

ODREL_SERIALIZE_INSTANCES(Tracking);
