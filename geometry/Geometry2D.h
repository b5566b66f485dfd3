#pragma once

#include <boost/serialization/assume_abstract.hpp>

class Image;
class Point2D;
class Vector2D;

// A figure in pixel coordinates (x to the right, y downwards) that can be copied, drawn onto an
// image and moved, turned and stretched. Angles are in radians. The transforms return the figure.
class Geometry2D {
public:
    class AbsolutePositioning;

    virtual ~Geometry2D() = default;
    // A new heap copy of the same dynamic type, owned by the caller.
    virtual Geometry2D* clone() const = 0;
    virtual void draw(Image& image) const = 0;
    virtual Geometry2D& translate(const Vector2D& offset) = 0;
    virtual Geometry2D& rotate(const Point2D& centre, double angle) = 0;
    virtual Geometry2D& scale(const Point2D& centre, double factor) = 0;

    // Persistent form: no fields; "Geometry2D" is the base part of every figure.
    template <class Archive> void serialize(Archive&, unsigned) {}
};

// Puts a figure of its own at a given place and returns it.
class Geometry2D::AbsolutePositioning {
public:
    virtual ~AbsolutePositioning() = default;
    virtual Geometry2D& place(const Point2D& target, double angle) = 0;
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Geometry2D)
