#pragma once

#include <boost/serialization/nvp.hpp>

class Point2D;

// A pair of doubles (x, y) in pixel or world units, with vector arithmetic.
class Vector2D {
public:
    Vector2D() : v{0.0, 0.0} {}
    Vector2D(double x, double y) : v{x, y} {}
    explicit Vector2D(const Point2D& point);

    double& operator[](int i) { return v[i]; }
    double operator[](int i) const { return v[i]; }

    Vector2D& operator+=(const Vector2D& other);
    Vector2D& operator-=(const Vector2D& other);
    Vector2D& operator*=(double factor);
    // Multiplies by the reciprocal of the divisor; 0 gives infinite or NaN components.
    Vector2D& operator/=(double divisor);

    double length() const;
    // Turns the vector by the angle (radians), counter-clockwise in a y-up frame.
    Vector2D& rotate(double angle);
    void swap(Vector2D& other) noexcept;

    // Persistent form: "Vector", the array of x and y.
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    double v[2];
};

Vector2D operator+(Vector2D a, const Vector2D& b);
Vector2D operator-(Vector2D a, const Vector2D& b);
Vector2D operator*(Vector2D a, double factor);
