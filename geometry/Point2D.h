#pragma once

#include "geometry/Geometry2D.h"
#include "geometry/Vector2D.h"

#include <opencv2/core/types.hpp>

// A point; drawn as a filled green circle of radius 6.
class Point2D : public Geometry2D {
public:
    // The colours of points drawn (BGR).
    static const cv::Scalar green;
    static const cv::Scalar red;

    Point2D() = default;
    Point2D(double x, double y) : position(x, y) {}
    explicit Point2D(const cv::Point2f& point) : position(point.x, point.y) {}

    const Vector2D& getPosition() const { return position; }
    Vector2D& getPosition() { return position; }
    double getX() const { return position[0]; }
    double getY() const { return position[1]; }
    void setX(double x) { position[0] = x; }
    void setY(double y) { position[1] = y; }

    cv::Point2f toCvPoint2D32f() const;
    // Each coordinate rounded to the nearest integer, halves to the even neighbour.
    cv::Point toCvPoint() const;
    double distance(const Point2D& other) const;
    double squaredDistance(const Point2D& other) const;
    void swap(Point2D& other) noexcept;

    Point2D* clone() const override;
    void draw(Image& image) const override;
    // Drawn as the same circle in another colour.
    void draw(Image& image, const cv::Scalar& colour) const;
    Point2D& translate(const Vector2D& offset) override;
    Point2D& rotate(const Point2D& centre, double angle) override;
    Point2D& scale(const Point2D& centre, double factor) override;

    // Persistent form: "Geometry2D", then "Point" (the position).
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    Vector2D position;
};

// The vector from b to a.
Vector2D operator-(const Point2D& a, const Point2D& b);
Point2D operator-(const Point2D& point, const Vector2D& offset);
