#pragma once

#include "geometry/Composite2D.h"
#include "geometry/Line2D.h"

// A scale bar: a main line with tick marks along it. The transforms move the line and all ticks
// together, so the ticks stay on the line. Not stored in archives.
class Scale2D : public Geometry2D {
public:
    // Copies the line; for a count of 2 or more places count ticks at the line's pointAt of
    // i / (count - 1), i = 0 ... count - 1, with the placer (angle 0). A count of 0 or 1 gives a
    // scale without ticks.
    Scale2D(const Line2D& line, Geometry2D::AbsolutePositioning& placer, unsigned count);

    const Line2D& getLine() const { return line; }
    // The ticks, from the start of the line to its end.
    const Composite2D& getTicks() const { return ticks; }

    Scale2D* clone() const override;
    // The line, then the ticks.
    void draw(Image& image) const override;
    Scale2D& translate(const Vector2D& offset) override;
    Scale2D& rotate(const Point2D& centre, double angle) override;
    Scale2D& scale(const Point2D& centre, double factor) override;

private:
    Line2D line;
    Composite2D ticks;
};
