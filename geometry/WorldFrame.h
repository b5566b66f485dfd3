#pragma once

#include "geometry/Point2D.h"
#include "geometry/Vector2D.h"

#include <optional>
#include <string>
#include <vector>

// The coordinate system results are given in: its unit's name, its origin, the direction of its
// x axis and whether its y axis points up. It works on plane positions: picture positions after
// the lens correction and the scale or the perspective (length units, x to the right and y down
// as in the picture). A default frame is the identity (origin at the plane's 0, x along the
// picture's x, y down), so that a project without one measures as before; forNewProject() is
// the frame a new set-up starts with (y up).
class WorldFrame {
public:
    // Point numbers of a followed origin run from 1 to maxPoint.
    static constexpr unsigned maxPoint = 64;
    static constexpr std::size_t maxUnitLength = 16;

    WorldFrame() = default;
    static WorldFrame forNewProject();

    // The unit's name: 1 to maxUnitLength bytes, no control characters; std::invalid_argument
    // "WorldFrame - Unit name out of range" otherwise.
    void setUnit(const std::string& name);
    const std::string& getUnit() const { return unit; }
    static bool isUnitName(const std::string& name);

    // A fixed origin: a picture point. std::invalid_argument "WorldFrame - Origin out of range"
    // unless both coordinates are finite and within maxCoordinate.
    void setOrigin(const Vector2D& picturePoint);
    // The origin follows point number (1 to maxPoint): in every Record it is that point's
    // position. std::invalid_argument "WorldFrame - Point number out of range" otherwise.
    void followPoint(unsigned number);
    // 0 for a fixed origin.
    unsigned getFollowedPoint() const { return followed; }
    const Vector2D& getFixedOrigin() const { return origin; }
    // The origin's picture position for a Record holding positions (point n at n - 1): the
    // fixed origin, or the followed point's position; nothing when the followed point is not in
    // the Record.
    std::optional<Vector2D> originFor(const std::vector<std::optional<Point2D>>& positions) const;

    // The direction of the x axis: degrees counter-clockwise as seen on the screen from the
    // picture's x axis (to the right). std::invalid_argument "WorldFrame - Axis angle out of
    // range" unless finite and within -360 to 360.
    void setAxisAngle(double degrees);
    double getAxisAngle() const { return axisAngle; }
    // The x axis along the plane's from -> to (plane positions); std::invalid_argument
    // "WorldFrame - The axis points are the same point" when they coincide or are not finite.
    void setAxis(const Vector2D& from, const Vector2D& to);

    void setYUp(bool up);
    bool isYUp() const { return yUp; }

    // True for the default frame's axes and origin (the unit's name plays no part).
    bool isIdentity() const;

    // A plane position to world coordinates, the origin given as a plane position (the origin's
    // picture position after the same corrections), and back.
    Vector2D toWorld(const Vector2D& plane, const Vector2D& planeOrigin) const;
    Vector2D toPlane(const Vector2D& world, const Vector2D& planeOrigin) const;
    // A displacement: turned and flipped as positions are, never moved.
    Vector2D vectorToWorld(const Vector2D& plane) const;
    Vector2D vectorToPlane(const Vector2D& world) const;
    // A direction's angle in degrees, in the plane's own convention (atan2 of y down, clockwise
    // on the screen), to the frame's (atan2 of its own y): with y up the world angle is
    // -(plane angle) - axis angle, with y down plane angle + axis angle; within (-180, 180].
    double angleToWorld(double planeDegrees) const;

    // Persistent form (version 0): "Unit", "FollowedPoint", "OriginX", "OriginY", "AxisAngle",
    // "YUp". When loading, an item outside its range refuses the file with std::runtime_error
    // "WorldFrame::serialize - <item> out of range".
    template <class Archive> void serialize(Archive& archive, unsigned version);

    bool operator==(const WorldFrame& other) const;

    static constexpr double maxCoordinate = 1e9;

private:
    void updateAxis();

    std::string unit = "mm";
    unsigned followed = 0;
    Vector2D origin;
    double axisAngle = 0.0;
    bool yUp = false;
    // cos and sin of the axis angle, kept with it.
    double cosine = 1.0;
    double sine = 0.0;
};
