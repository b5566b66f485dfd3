/*
 * Passes frames and seed points on to the data source, which doubles as the next stage of the
 * chain.
 */
#include "process/Recording.h"

#include "geometry/Point2D.h"
#include "imaging/Image.h"
#include "imaging/Serialization.h"

Recording::Recording(PointSource* dataSource) : PointSource("Recording"), dataSource(dataSource) {}

Recording::~Recording() = default;

void Recording::setup() {}

// The base reaches dataSource through getNext(); when that is null the frame stays as it came.
void Recording::process(Image& image) { Process::process(image); }

bool Recording::getPoint(Point2D&) const { return false; }

void Recording::setPoint(const Point2D& point) {
    if (dataSource)
        dataSource->setPoint(point);
}

void Recording::reset() {}

unsigned Recording::getRecordCount() const { return 0; }

bool Recording::getFirstPoint(Point2D&) const { return false; }

// The dataSource link is not archived here, so reading leaves it as it was.
template <class Archive> void Recording::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("PointSource",
                                            boost::serialization::base_object<PointSource>(*this));
}

ODREL_SERIALIZE_INSTANCES(Recording);
