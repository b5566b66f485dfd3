#pragma once

#include "geometry/Point2D.h"

#include <limits>
#include <string>

// One of the points a stage follows: the number of its name (P1, P2, ... in the order the points
// were added since the last pick, never reused until the next pick), where it is in this frame
// (where it was last seen once it is lost), whether it is lost, and how well its window matched
// the key frame's in this frame (the normalised cross-correlation, 1 for the same look; NaN when
// the stage measured none), and the standard uncertainty of its position in pixels as that match
// tells it (the residual's variance against the window's gradients; NaN when none was measured),
// and how its look has turned and grown since its pick as the affine key frame match measures it:
// the turn in degrees, counter-clockwise as the picture shows it, and the uniform scale (both NaN
// when the stage measured no warp).
struct FollowedPoint {
    unsigned number = 0;
    Point2D position;
    bool lost = false;
    double match = std::numeric_limits<double>::quiet_NaN();
    double sigma = std::numeric_limits<double>::quiet_NaN();
    double rotation = std::numeric_limits<double>::quiet_NaN();
    double scale = std::numeric_limits<double>::quiet_NaN();

    // "P" and the number: "P1".
    std::string name() const { return "P" + std::to_string(number); }
};
