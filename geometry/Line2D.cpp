/*
 * Keeps a line as two points and leaves the arithmetic of each transform to them, with one helper
 * applying the operation to both. Drawing rounds the ends to whole pixels, while the stored
 * coordinates keep their fractions.
 */
#include "geometry/Line2D.h"

#include "imaging/Image.h"
#include "imaging/Serialization.h"

#include <opencv2/imgproc.hpp>

double Line2D::length() const {
    return start.distance(end);
}

// The parameter is not limited to 0 to 1: values outside give points on the line's extension. From
// (2, 4) to (6, 4), t = 0.25 gives (3, 4) and t = 2 gives (10, 4).
Point2D Line2D::pointAt(double t) const {
    return Point2D(start.getX() + t * (end.getX() - start.getX()),
                   start.getY() + t * (end.getY() - start.getY()));
}

Line2D* Line2D::clone() const {
    return new Line2D(*this);
}

void Line2D::draw(Image& image) const {
    cv::Mat target = image.view();
    cv::line(target, start.toCvPoint(), end.toCvPoint(), cv::Scalar(0, 255, 0, 0), 3, cv::LINE_8,
             0);
}

namespace {

// Transforms copies of both points and commits them together, so that a line is either moved as
// a whole or left as it was.
template <class Transform> void transformBoth(Point2D& start, Point2D& end, Transform transform) {
    Point2D a(start), b(end);
    transform(a);
    transform(b);
    // Swapping points is noexcept, so once both transforms have succeeded the commit cannot stop
    // halfway.
    start.swap(a);
    end.swap(b);
}

} // namespace

Line2D& Line2D::translate(const Vector2D& offset) {
    transformBoth(start, end, [&](Point2D& p) { p.translate(offset); });
    return *this;
}

Line2D& Line2D::rotate(const Point2D& centre, double angle) {
    transformBoth(start, end, [&](Point2D& p) { p.rotate(centre, angle); });
    return *this;
}

Line2D& Line2D::scale(const Point2D& centre, double factor) {
    transformBoth(start, end, [&](Point2D& p) { p.scale(centre, factor); });
    return *this;
}

template <class Archive> void Line2D::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Geometry2D",
                                            boost::serialization::base_object<Geometry2D>(*this));
    archive& boost::serialization::make_nvp("StartPoint", start);
    archive& boost::serialization::make_nvp("EndPoint", end);
}

ODREL_SERIALIZE_INSTANCES(Line2D);

Line2D& Line2D::ByMidPoint::place(const Point2D& target, double angle) {
    // The shift comes first: it brings the midpoint onto the target, and the turn about the target
    // then leaves it there. A line from (0, 0) to (4, 0) with target (10, 5) moves by (8, 5).
    line.translate(target - line.midPoint());
    line.rotate(target, angle);
    return line;
}
