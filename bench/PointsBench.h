#pragma once

#include <ostream>

// Several points followed by one Tracking stage, without filters, on sequences whose truth is
// exact: a texture stretched along x (an extensometer's strain between two points, beside two
// stages of one point each), a textured bar turning (the angle of three points), and the cost of
// a frame of 1920 x 1080 with 1, 8 and 16 points. Prints its rows to out.
class PointsBench {
public:
    void measure(std::ostream& out) const;

private:
    void strain(std::ostream& out, double noiseSigma) const;
    void angle(std::ostream& out) const;
    void cost(std::ostream& out) const;
};
