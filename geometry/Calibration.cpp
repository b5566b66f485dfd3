/*
 * Chains the optional lens, the optional perspective or else the scale, and the world frame into
 * one way from the picture to the world, and back again in reverse order. The plane's corners are
 * stored already corrected by the lens, so lens and plane depend on each other: setPlane uses the
 * lens of the moment, and replaceLens has to work the corners out anew.
 */
#include "geometry/Calibration.h"

#include "imaging/Serialization.h"

void Calibration::setPlane(const PlaneHomography::Corners& seenCorners, double width,
                           double height) {
    PlaneHomography::Corners corners;
    for (int i = 0; i < 4; ++i)
        corners[i] = corrected(seenCorners[i]);
    plane = PlaneHomography(corners, width, height);
}

void Calibration::replaceLens(const CameraModel& model) {
    const std::optional<PlaneHomography> previousPlane = plane;
    const std::optional<CameraModel> previousLens = lens;
    lens = model;
    if (!previousPlane)
        return;
    // Distorting with the old lens undoes its correction and gives the corners as first seen.
    // Without an old lens they were stored as seen and need no step back.
    PlaneHomography::Corners seen = previousPlane->getCorners();
    if (previousLens)
        for (Vector2D& corner : seen)
            corner = previousLens->distort(corner);
    // lens already holds the new model here, so setPlane corrects the corners with that one.
    setPlane(seen, previousPlane->getWidth(), previousPlane->getHeight());
}

Vector2D Calibration::corrected(const Vector2D& picture) const {
    return lens ? lens->undistort(picture) : picture;
}

Vector2D Calibration::toPlane(const Vector2D& picture, const LengthScale& scale) const {
    const Vector2D ideal = corrected(picture);
    return plane ? plane->toPlane(ideal) : scale.scaleToWCS(ideal);
}

Vector2D Calibration::toWorld(const Vector2D& picture, const Vector2D& pictureOrigin,
                              const LengthScale& scale) const {
    // The default frame's origin is the picture's 0, so the scale alone is the whole way.
    if (!lens && !plane && world.isIdentity())
        return scale.scaleToWCS(picture);
    return world.toWorld(toPlane(picture, scale), toPlane(pictureOrigin, scale));
}

Vector2D Calibration::toPicture(const Vector2D& worldPosition, const Vector2D& pictureOrigin,
                                const LengthScale& scale) const {
    // The world frame works from the origin's place on the plane, so the origin goes the forward
    // way first.
    const Vector2D onPlane = world.toPlane(worldPosition, toPlane(pictureOrigin, scale));
    const Vector2D ideal = plane ? plane->toPicture(onPlane) : scale.scaleToPCS(onPlane);
    return lens ? lens->distort(ideal) : ideal;
}

bool Calibration::operator==(const Calibration& other) const {
    return lens == other.lens && plane == other.plane && world == other.world;
}

template <class Archive> void Calibration::serialize(Archive& archive, unsigned version) {
    checkClassVersion(archive, "Calibration", version, 0);
    const char* owner = "Calibration";
    bool hasLens = lens.has_value();
    bool hasPlane = plane.has_value();
    CameraModel storedLens = lens.value_or(CameraModel());
    PlaneHomography storedPlane = plane.value_or(PlaneHomography());
    WorldFrame storedFrame = world;
    rangedNvp(archive, owner, "HasLens", hasLens);
    archive& boost::serialization::make_nvp("Lens", storedLens);
    rangedNvp(archive, owner, "HasPlane", hasPlane);
    archive& boost::serialization::make_nvp("Plane", storedPlane);
    archive& boost::serialization::make_nvp("Frame", storedFrame);
    // Loading fills the members only after the whole form has been read, so an exception on the
    // way leaves this object as it was. The flags decide whether a stored part counts.
    if constexpr (Archive::is_loading::value) {
        lens = hasLens ? std::optional<CameraModel>(storedLens) : std::nullopt;
        plane = hasPlane ? std::optional<PlaneHomography>(storedPlane) : std::nullopt;
        world = storedFrame;
    }
}

ODREL_SERIALIZE_INSTANCES(Calibration);
