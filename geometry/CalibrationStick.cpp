/*
 * Checks the stick once when it is built and keeps its length in pixels and its angle, from which
 * the scale follows.
 */
#include "geometry/CalibrationStick.h"

#include <cmath>
#include <stdexcept>

CalibrationStick::CalibrationStick(const Vector2D& from, const Vector2D& to, double length)
    : length(length) {
    const double dx = to[0] - from[0];
    const double dy = to[1] - from[1];
    pixelLength = std::hypot(dx, dy);
    if (!(std::isfinite(pixelLength) && pixelLength > 0.0))
        throw std::invalid_argument("CalibrationStick - The ends are the same point");
    if (!(std::isfinite(length) && length > 0.0))
        throw std::invalid_argument("CalibrationStick - The length must be a number above 0");
    // The picture's y points down; the angle is counted counter-clockwise on the screen.
    angle = std::atan2(-dy, dx) * 180.0 / M_PI;
}

// A 100 mm stick from (0, 0) up to (0, -50) gives m = 100, n = 50 and an angle of 90.
LengthScale CalibrationStick::scale() const {
    LengthScale result;
    result.m = length;
    result.n = pixelLength;
    result.angle = angle;
    return result;
}
