/*
 * Arithmetic on a pair of doubles: the compound operators change the vector in place, and the free
 * operators are built on them.
 */
#include "geometry/Vector2D.h"

#include "geometry/Point2D.h"
#include "imaging/Serialization.h"

#include <cmath>
#include <utility>

Vector2D::Vector2D(const Point2D& point) : Vector2D(point.getPosition()) {}

Vector2D& Vector2D::operator+=(const Vector2D& other) {
    v[0] += other.v[0];
    v[1] += other.v[1];
    return *this;
}

Vector2D& Vector2D::operator-=(const Vector2D& other) {
    v[0] -= other.v[0];
    v[1] -= other.v[1];
    return *this;
}

Vector2D& Vector2D::operator*=(double factor) {
    v[0] *= factor;
    v[1] *= factor;
    return *this;
}

Vector2D& Vector2D::operator/=(double divisor) {
    // One division serves both components, so the result can differ in the last bit from dividing
    // each directly.
    return *this *= 1.0 / divisor;
}

double Vector2D::length() const {
    return std::sqrt(v[0] * v[0] + v[1] * v[1]);
}

Vector2D& Vector2D::rotate(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Both old components are kept, because the second assignment still needs x after v[0] is
    // overwritten. A quarter turn takes (1, 0) to (0, 1), up to rounding.
    const double x = v[0];
    const double y = v[1];
    v[0] = c * x - s * y;
    v[1] = s * x + c * y;
    return *this;
}

void Vector2D::swap(Vector2D& other) noexcept {
    std::swap(v[0], other.v[0]);
    std::swap(v[1], other.v[1]);
}

template <class Archive> void Vector2D::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Vector", v);
}

ODREL_SERIALIZE_INSTANCES(Vector2D);

// The left operand is taken by value, so the caller's vector stays unchanged.
Vector2D operator+(Vector2D a, const Vector2D& b) {
    return a += b;
}
Vector2D operator-(Vector2D a, const Vector2D& b) {
    return a -= b;
}
Vector2D operator*(Vector2D a, double factor) {
    return a *= factor;
}
