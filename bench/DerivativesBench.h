#pragma once

#include <ostream>

// The acceleration of a falling body from its Records: a textured body on a still textured
// background falls as y = y0 + g t^2 / 2, rendered with exact sub-pixel shifts at 25 frames a
// second for 2 s (1 px = 1 mm), followed by the Tracking stage without filters, a Record in every
// frame, and derived twice by SavitzkyGolay (window 7, order 2) over the Records' own times. Prints
// g from the median acceleration and the largest error of any Record's acceleration, against g.
class DerivativesBench {
public:
    void measure(std::ostream& out) const;

private:
    // One fall of acceleration g (mm/s^2); the Records end where the body is lost.
    void fall(std::ostream& out, double g) const;
};
