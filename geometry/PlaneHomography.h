#pragma once

#include "geometry/Vector2D.h"

#include <opencv2/core/matx.hpp>

#include <array>

// The perspective between the picture and the plane of motion, from a rectangle of known size
// lying in that plane: its four corners in the picture (after the lens correction), in order
// around it, and its width (first to second corner) and height (first to fourth). Plane
// positions are length units from the first corner, x along the width, y along the height: with
// the corners given top left, top right, bottom right, bottom left as seen, x points right and y
// down as in the picture.
class PlaneHomography {
public:
    using Corners = std::array<Vector2D, 4>;

    // std::invalid_argument "PlaneHomography - The rectangle's size must be numbers above 0",
    // "PlaneHomography - A corner is not a picture position" (not finite or beyond 1e9),
    // "PlaneHomography - The corners do not go around a rectangle" (three corners on a line,
    // crossed order, a turn back) or "PlaneHomography - The rectangle's area is too small"
    // (below 1 square pixel).
    PlaneHomography(const Corners& corners, double width, double height);

    Vector2D toPlane(const Vector2D& picture) const;
    Vector2D toPicture(const Vector2D& plane) const;
    // The length units one pixel spans at a picture position: the root of the area one
    // square pixel there covers in the plane.
    double unitsPerPixel(const Vector2D& picture) const;

    const Corners& getCorners() const { return corners; }
    double getWidth() const { return width; }
    double getHeight() const { return height; }

    // Persistent form (version 0): "X1", "Y1" to "X4", "Y4", "Width", "Height". When loading, an
    // item outside its range refuses the file with std::runtime_error "PlaneHomography::serialize
    // - <item> out of range" ("Corners" for a rectangle the constructor refuses).
    template <class Archive> void serialize(Archive& archive, unsigned version);

    bool operator==(const PlaneHomography& other) const;

private:
    // A unit square's corners, for loading into; serialize replaces them.
    PlaneHomography();
    friend class Calibration;

    void build();

    Corners corners;
    double width;
    double height;
    cv::Matx33d forward;
    cv::Matx33d backward;
};
