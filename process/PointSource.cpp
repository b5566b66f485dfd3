/*
 * Maps the calls for several points onto a single one: number 1 stands for the stage's own
 * getPoint, isLost, setPoint and reset, and removing or moving another number does nothing.
 */
#include "process/PointSource.h"

#include "geometry/Point2D.h"
#include "imaging/Serialization.h"

void PointSource::getPoints(std::vector<FollowedPoint>& points) const {
    points.clear();
    Point2D point;
    // A current point wins over isLost, so the list gets at most one entry.
    if (getPoint(point))
        points.push_back({1, point, false});
    else if (isLost())
        points.push_back({1, point, true});
}

unsigned PointSource::addPoint(const Point2D& point) {
    setPoint(point);
    return 1;
}

void PointSource::removePoint(unsigned number) {
    if (number == 1)
        reset();
}

void PointSource::movePoint(unsigned number, const Point2D& point) {
    if (number == 1)
        setPoint(point);
}

template <class Archive> void PointSource::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Process",
                                            boost::serialization::base_object<Process>(*this));
}

ODREL_SERIALIZE_INSTANCES(PointSource);
