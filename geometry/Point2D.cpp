/*
 * Does the coordinate arithmetic that other figures build on: differences of points are vectors,
 * and turning or stretching works on the vector from the centre to the point. Coordinates stay in
 * double precision and are narrowed only on conversion to the imaging library's point types.
 */
#include "geometry/Point2D.h"

#include "imaging/Image.h"
#include "imaging/Serialization.h"

#include <opencv2/imgproc.hpp>

// The vector leads from b to a, so swapping the operands reverses it.
Vector2D operator-(const Point2D& a, const Point2D& b) {
    return Vector2D(a.getX() - b.getX(), a.getY() - b.getY());
}

Point2D operator-(const Point2D& point, const Vector2D& offset) {
    return Point2D(point.getX() - offset[0], point.getY() - offset[1]);
}

cv::Point2f Point2D::toCvPoint2D32f() const {
    return cv::Point2f(static_cast<float>(getX()), static_cast<float>(getY()));
}

cv::Point Point2D::toCvPoint() const {
    // Rounds to the nearest pixel rather than cutting off the fraction: 2.7 becomes 3.
    return cv::Point(cvRound(getX()), cvRound(getY()));
}

double Point2D::distance(const Point2D& other) const {
    return (*this - other).length();
}

double Point2D::squaredDistance(const Point2D& other) const {
    const Vector2D d = *this - other;
    return d[0] * d[0] + d[1] * d[1];
}

void Point2D::swap(Point2D& other) noexcept {
    position.swap(other.position);
}

Point2D* Point2D::clone() const {
    return new Point2D(*this);
}

// Channels are in the order blue, green, red.
const cv::Scalar Point2D::green(0, 255, 0, 0);
const cv::Scalar Point2D::red(0, 0, 255, 0);

void Point2D::draw(Image& image) const {
    draw(image, green);
}

void Point2D::draw(Image& image, const cv::Scalar& colour) const {
    cv::Mat target = image.view();
    // The thickness of -1 fills the circle.
    cv::circle(target, toCvPoint(), 6, colour, -1, cv::LINE_8, 0);
}

Point2D& Point2D::translate(const Vector2D& offset) {
    position += offset;
    return *this;
}

Point2D& Point2D::rotate(const Point2D& centre, double angle) {
    // The right side is complete before the assignment, so a point may serve as its own centre and
    // stays put.
    position = centre.position + (*this - centre).rotate(angle);
    return *this;
}

Point2D& Point2D::scale(const Point2D& centre, double factor) {
    // With centre (10, 10) and factor 0.5, the point (14, 10) moves to (12, 10); a factor of 0
    // puts it on the centre.
    position = centre.position + (*this - centre) * factor;
    return *this;
}

template <class Archive> void Point2D::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Geometry2D",
                                            boost::serialization::base_object<Geometry2D>(*this));
    archive& boost::serialization::make_nvp("Point", position);
}

ODREL_SERIALIZE_INSTANCES(Point2D);
