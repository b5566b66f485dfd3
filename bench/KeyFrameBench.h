#pragma once

#include <ostream>

// The key frame's match and the search of lost points, one Tracking stage of one point on
// seeded textures moving by exact sub-pixel offsets (SyntheticSequence), one thread: a flat
// patch over the point for 30 frames that then moves away while the scene moves on (frames until
// the point is found again after it reappears, and its error from then on), the same patch
// staying on the point (false re-acquisitions), a flat bar sweeping over the point (how far it
// is dragged), the cost of a frame with the affine and the translation match at 640 x 480 and
// 1920 x 1080, and the cost of a 1920 x 1080 frame while a lost point is searched in all of it.
// Prints its rows to out.
class KeyFrameBench {
public:
    void measure(std::ostream& out) const;

private:
    void occlusion(std::ostream& out, bool filters) const;
    void neverBack(std::ostream& out) const;
    void bar(std::ostream& out, bool filters) const;
    void cost(std::ostream& out) const;
    void searchCost(std::ostream& out) const;
};
