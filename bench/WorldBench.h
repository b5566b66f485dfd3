#pragma once

#include <ostream>

// Measuring in the world on a rendered scene with known truth: a camera whose lens has
// k1 = -0.25, k2 = 0.1, calibrated from chessboard views rendered through it, looks at a plane
// tilted 25 degrees; a rectangle on the plane gives the perspective. Prints the calibration's
// reprojection error, the plane positions' errors over the whole picture with and without the
// lens correction, the error of a 200 mm distance anywhere, and the cost a point. Prints its
// rows to out.
class WorldBench {
public:
    void measure(std::ostream& out) const;
};
