/*
 * Keeps a world coordinate system and converts positions, displacements and angles between it and
 * the plane. The range-checked setters throw before they store anything. The axis angle is the
 * primary value: updateAxis derives from it the cosine and sine that the vector conversions use,
 * so a change of angle must be followed by that call. The origin is not applied by the frame
 * itself; toWorld and toPlane take it as an argument.
 */
#include "geometry/WorldFrame.h"

#include "imaging/Serialization.h"

#include <boost/serialization/string.hpp>

#include <cmath>
#include <stdexcept>

namespace {

constexpr double degree = M_PI / 180.0;

bool isCoordinate(double value) {
    return std::isfinite(value) && std::abs(value) <= WorldFrame::maxCoordinate;
}

} // namespace

WorldFrame WorldFrame::forNewProject() {
    WorldFrame frame;
    frame.yUp = true;
    return frame;
}

bool WorldFrame::isUnitName(const std::string& name) {
    if (name.empty() || name.size() > maxUnitLength)
        return false;
    for (const char c : name) {
        // Plain char may be signed; without the cast, bytes from 0x80 up, as in UTF-8 names, could
        // turn negative and be refused as control characters.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

void WorldFrame::setUnit(const std::string& name) {
    if (!isUnitName(name))
        throw std::invalid_argument("WorldFrame - Unit name out of range");
    unit = name;
}

void WorldFrame::setOrigin(const Vector2D& picturePoint) {
    if (!isCoordinate(picturePoint[0]) || !isCoordinate(picturePoint[1]))
        throw std::invalid_argument("WorldFrame - Origin out of range");
    origin = picturePoint;
    // Setting a fixed origin ends any following, since originFor looks at the followed number
    // first.
    followed = 0;
}

void WorldFrame::followPoint(unsigned number) {
    if (number < 1 || number > maxPoint)
        throw std::invalid_argument("WorldFrame - Point number out of range");
    // The fixed origin keeps its value but is not used while a point is followed.
    followed = number;
}

std::optional<Vector2D>
WorldFrame::originFor(const std::vector<std::optional<Point2D>>& positions) const {
    if (followed == 0)
        return origin;
    // Point numbers start at 1, so point 3 is at index 2. The size test must come first to keep
    // the index within the vector.
    if (followed > positions.size() || !positions[followed - 1])
        return std::nullopt;
    const Point2D& point = *positions[followed - 1];
    if (!std::isfinite(point.getX()) || !std::isfinite(point.getY()))
        return std::nullopt;
    return point.getPosition();
}

void WorldFrame::setAxisAngle(double degrees) {
    // Written as a negated condition around isfinite, so NaN is refused too.
    if (!(std::isfinite(degrees) && std::abs(degrees) <= 360.0))
        throw std::invalid_argument("WorldFrame - Axis angle out of range");
    axisAngle = degrees;
    updateAxis();
}

void WorldFrame::setAxis(const Vector2D& from, const Vector2D& to) {
    const double dx = to[0] - from[0];
    const double dy = to[1] - from[1];
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0.0 && dy == 0.0))
        throw std::invalid_argument("WorldFrame - The axis points are the same point");
    // The plane's y points down; the angle is counted counter-clockwise on the screen.
    setAxisAngle(std::atan2(-dy, dx) / degree);
}

void WorldFrame::setYUp(bool up) {
    yUp = up;
}

bool WorldFrame::isIdentity() const {
    // Testing cosine and sine rather than the angle lets 360 and -360 degrees count as the
    // identity too, whereas operator== tells them from 0.
    return followed == 0 && origin[0] == 0.0 && origin[1] == 0.0 && cosine == 1.0 && sine == 0.0 &&
           !yUp;
}

void WorldFrame::updateAxis() {
    // Whole quarter turns are set exactly, so that an axis at 90 degrees maps a whole number of
    // units to a whole number of units.
    const double quarters = axisAngle / 90.0;
    if (quarters == std::round(quarters)) {
        // The remainder of a negative number is negative in C++, hence the added 4: -90 degrees
        // gives -1, then turn 3, with cosine 0 and sine -1.
        const int turn = ((static_cast<int>(quarters) % 4) + 4) % 4;
        const double cosines[] = {1.0, 0.0, -1.0, 0.0};
        const double sines[] = {0.0, 1.0, 0.0, -1.0};
        cosine = cosines[turn];
        sine = sines[turn];
        return;
    }
    cosine = std::cos(axisAngle * degree);
    sine = std::sin(axisAngle * degree);
}

// In the plane's coordinates (y down) an axis turned counter-clockwise on the screen by the
// angle is the rotation [c -s; s c] applied to the plane's vectors; y up then flips the world's
// y.
Vector2D WorldFrame::vectorToWorld(const Vector2D& plane) const {
    // With the axis at 90 degrees, the plane vector (0, -1), up on the screen, becomes (1, 0),
    // along the world's x axis.
    const double x = cosine * plane[0] - sine * plane[1];
    const double y = sine * plane[0] + cosine * plane[1];
    return Vector2D(x, yUp ? -y : y);
}

Vector2D WorldFrame::vectorToPlane(const Vector2D& world) const {
    // The inverse runs in reverse order: the flip is undone first, then the transposed matrix
    // turns the vector back.
    const double y = yUp ? -world[1] : world[1];
    return Vector2D(cosine * world[0] + sine * y, -sine * world[0] + cosine * y);
}

Vector2D WorldFrame::toWorld(const Vector2D& plane, const Vector2D& planeOrigin) const {
    return vectorToWorld(plane - planeOrigin);
}

Vector2D WorldFrame::toPlane(const Vector2D& world, const Vector2D& planeOrigin) const {
    return vectorToPlane(world) + planeOrigin;
}

double WorldFrame::angleToWorld(double planeDegrees) const {
    double angle = planeDegrees + axisAngle;
    if (yUp)
        angle = -angle;
    // The remainder lies in -180 to 180, both ends possible, so the next line folds -180 onto 180.
    // A sum of 200 with y down becomes -160.
    angle = std::remainder(angle, 360.0);
    return angle == -180.0 ? 180.0 : angle;
}

bool WorldFrame::operator==(const WorldFrame& other) const {
    return unit == other.unit && followed == other.followed && origin[0] == other.origin[0] &&
           origin[1] == other.origin[1] && axisAngle == other.axisAngle && yUp == other.yUp;
}

template <class Archive> void WorldFrame::serialize(Archive& archive, unsigned version) {
    checkClassVersion(archive, "WorldFrame", version, 0);
    const char* owner = "WorldFrame";
    // Loading goes through local copies that reach the members only after every check has passed,
    // so a refused item leaves this frame's values as they were.
    std::string storedUnit = unit;
    archive& boost::serialization::make_nvp("Unit", storedUnit);
    if (Archive::is_loading::value && !isUnitName(storedUnit))
        throw std::runtime_error("WorldFrame::serialize - Unit out of range");
    unsigned storedFollowed = followed;
    double x = origin[0];
    double y = origin[1];
    double angle = axisAngle;
    bool up = yUp;
    rangedNvp(archive, owner, "FollowedPoint", storedFollowed, 0u, maxPoint);
    rangedNvp(archive, owner, "OriginX", x, -maxCoordinate, maxCoordinate);
    rangedNvp(archive, owner, "OriginY", y, -maxCoordinate, maxCoordinate);
    rangedNvp(archive, owner, "AxisAngle", angle, -360.0, 360.0);
    rangedNvp(archive, owner, "YUp", up);
    if constexpr (Archive::is_loading::value) {
        unit = storedUnit;
        followed = storedFollowed;
        origin = Vector2D(x, y);
        axisAngle = angle;
        yUp = up;
        // The cosine and sine are not stored, so they are derived again from the loaded angle.
        updateAxis();
    }
}

ODREL_SERIALIZE_INSTANCES(WorldFrame);
