#pragma once

#include "geometry/LengthScale.h"
#include "geometry/Vector2D.h"

// A stick of known length seen in the picture: its two ends (picture positions, after the lens
// correction when there is one) and its length give the scale and, if wanted, the direction of
// the world's x axis.
class CalibrationStick {
public:
    // std::invalid_argument "CalibrationStick - The ends are the same point" (or not finite)
    // and "CalibrationStick - The length must be a number above 0".
    CalibrationStick(const Vector2D& from, const Vector2D& to, double length);

    double pixels() const { return pixelLength; }
    // Length units per pixel.
    double unitsPerPixel() const { return length / pixelLength; }
    // The scale: length units for the stick's pixels, at its angle.
    LengthScale scale() const;
    // The direction from -> to in degrees counter-clockwise on the screen, as
    // WorldFrame::setAxisAngle takes it.
    double axisAngle() const { return angle; }

private:
    double length;
    double pixelLength;
    double angle;
};
