#pragma once

#include "geometry/CameraModel.h"
#include "geometry/LengthScale.h"
#include "geometry/PlaneHomography.h"
#include "geometry/Vector2D.h"
#include "geometry/WorldFrame.h"

#include <optional>

// The whole way from a picture position to the world: the lens correction (when a lens model is
// set), then the perspective onto the plane of motion (when set) or else the scale, then the
// world frame. The scale stays the project's own and is handed in. With nothing set and the
// default frame, a position costs what the scale alone costs, and gives what it gives.
class Calibration {
public:
    void setLens(const CameraModel& model) { lens = model; }
    // Sets the lens and keeps a perspective where it was seen: its corners, stored corrected by
    // the lens they were set with, are taken back through that lens and corrected by the new
    // one.
    void replaceLens(const CameraModel& model);
    void clearLens() { lens.reset(); }
    const std::optional<CameraModel>& getLens() const { return lens; }

    // The corners are picture positions as seen (before the lens correction); they are
    // corrected with the lens model set now, so set the lens first.
    void setPlane(const PlaneHomography::Corners& seenCorners, double width, double height);
    void clearPlane() { plane.reset(); }
    const std::optional<PlaneHomography>& getPlane() const { return plane; }

    WorldFrame& frame() { return world; }
    const WorldFrame& frame() const { return world; }

    // A picture position after the lens correction: in pixels of the same camera matrix.
    Vector2D corrected(const Vector2D& picture) const;
    // A picture position on the plane of motion in length units (x right, y down).
    Vector2D toPlane(const Vector2D& picture, const LengthScale& scale) const;
    // A picture position in world coordinates, the origin given as its picture position (what
    // frame().originFor gives for the Record).
    Vector2D toWorld(const Vector2D& picture, const Vector2D& pictureOrigin,
                     const LengthScale& scale) const;
    // The picture position as seen of world coordinates.
    Vector2D toPicture(const Vector2D& world, const Vector2D& pictureOrigin,
                       const LengthScale& scale) const;

    // Persistent form (version 0): "HasLens", "Lens", "HasPlane", "Plane", "Frame"; a part
    // that is not set is stored as its default, so the form is always the same.
    template <class Archive> void serialize(Archive& archive, unsigned version);

    bool operator==(const Calibration& other) const;

private:
    std::optional<CameraModel> lens;
    std::optional<PlaneHomography> plane;
    WorldFrame world;
};
