#pragma once

class Vector2D;

// The scale of the pictures: m world length units correspond to n pixels, along a line at angle
// degrees. The one conversion between pixels and length units of every program that measures;
// the numbers are set freely and checked when converting.
class LengthScale {
public:
    // Pixels to world length units: v * m / n. std::runtime_error "Application::scaleToWCS -
    // Invalid scale value" unless m > 0 and n > 0.
    Vector2D scaleToWCS(const Vector2D& v) const;
    // World length units to pixels: v * n / m; the same check, "Application::scaleToPCS -
    // Invalid scale value".
    Vector2D scaleToPCS(const Vector2D& v) const;

    double m = 120.0;
    double n = 1600.0;
    double angle = 45.0;
};
