#pragma once

#include "geometry/Point2D.h"

// A line from a start point to an end point; drawn green, 3 pixels thick.
class Line2D : public Geometry2D {
public:
    class ByMidPoint;

    // A line of two points at (0, 0).
    Line2D() = default;
    Line2D(const Point2D& start, const Point2D& end) : start(start), end(end) {}

    // false gives the start point, true the end point.
    Point2D& endpoint(bool which) { return which ? end : start; }
    const Point2D& endpoint(bool which) const { return which ? end : start; }
    double length() const;
    // The point at start + t * (end - start).
    Point2D pointAt(double t) const;
    Point2D midPoint() const { return pointAt(0.5); }

    Line2D* clone() const override;
    void draw(Image& image) const override;
    // The transforms work on copies of both points and commit them together.
    Line2D& translate(const Vector2D& offset) override;
    Line2D& rotate(const Point2D& centre, double angle) override;
    Line2D& scale(const Point2D& centre, double factor) override;

    // Persistent form: "Geometry2D", "StartPoint", "EndPoint".
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    Point2D start;
    Point2D end;
};

// Places a copy of a template line so that its midpoint lies on the target, turned by the angle.
// The template keeps its new place between calls; the result depends only on the target and
// the template's shape.
class Line2D::ByMidPoint : public Geometry2D::AbsolutePositioning {
public:
    explicit ByMidPoint(const Line2D& line) : line(line) {}
    Line2D& place(const Point2D& target, double angle) override;

private:
    Line2D line;
};
