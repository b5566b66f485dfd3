/*
 * Builds a line with evenly spaced ticks, then forwards drawing and each transform to both parts
 * with the same arguments.
 */
#include "geometry/Scale2D.h"

Scale2D::Scale2D(const Line2D& line, Geometry2D::AbsolutePositioning& placer, unsigned count)
    : line(line) {
    if (count < 2)
        return;
    // The guard above keeps count - 1 from being zero here. A count of 5 gives t = 0, 0.25, 0.5,
    // 0.75 and 1.
    for (unsigned i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / (count - 1);
        ticks.add(placer.place(line.pointAt(t), 0.0));
    }
}

Scale2D* Scale2D::clone() const {
    return new Scale2D(*this);
}

void Scale2D::draw(Image& image) const {
    line.draw(image);
    ticks.draw(image);
}

Scale2D& Scale2D::translate(const Vector2D& offset) {
    line.translate(offset);
    ticks.translate(offset);
    return *this;
}

Scale2D& Scale2D::rotate(const Point2D& centre, double angle) {
    line.rotate(centre, angle);
    ticks.rotate(centre, angle);
    return *this;
}

Scale2D& Scale2D::scale(const Point2D& centre, double factor) {
    line.scale(centre, factor);
    ticks.scale(centre, factor);
    return *this;
}
