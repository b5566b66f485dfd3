#include "geometry/LengthScale.h"

#include "geometry/Vector2D.h"

#include <stdexcept>

// Both checks are negated comparisons, so that a number that is not a number is refused too.

Vector2D LengthScale::scaleToWCS(const Vector2D& v) const {
    if (!(m > 0 && n > 0))
        throw std::runtime_error("Application::scaleToWCS - Invalid scale value");
    return v * (m / n);
}

Vector2D LengthScale::scaleToPCS(const Vector2D& v) const {
    if (!(m > 0 && n > 0))
        throw std::runtime_error("Application::scaleToPCS - Invalid scale value");
    return v * (n / m);
}
