#pragma once

#include "process/FollowedPoint.h"
#include "process/Process.h"

#include <boost/serialization/assume_abstract.hpp>

#include <vector>

class Point2D;

// A stage that follows or records points: one (the point of getPoint and setPoint, P1) or
// several (FollowedPoint). The defaults of the functions for several points serve a stage that
// follows one point at a time.
class PointSource : public Process {
public:
    // The most points a stage follows at once.
    static constexpr unsigned maxPoints = 64;

    explicit PointSource(const std::string& name) : Process(name) {}

    // Writes the current point and returns true when the stage has one; otherwise returns false
    // and leaves point unchanged.
    virtual bool getPoint(Point2D& point) const = 0;
    // Makes point the point to follow from now on.
    virtual void setPoint(const Point2D& point) = 0;
    // Forgets the accumulated state (recorded samples, tracking history).
    virtual void reset() = 0;
    // Whether the stage has lost the point it followed (it reports none until the next
    // setPoint); false for a stage that cannot lose it.
    virtual bool isLost() const { return false; }

    // Fills points with every point the stage follows, by increasing number, lost ones included
    // (marked lost, where they were last seen); empty when it follows none. The default: the
    // point of getPoint as P1, or P1 marked lost at (0, 0) when isLost(), or none.
    virtual void getPoints(std::vector<FollowedPoint>& points) const;
    // Follows point too, from the frame at hand on, under the number one above the highest used
    // since the last setPoint, and returns that number. std::length_error "PointSource - Too
    // many points" when maxPoints are followed. The default replaces the point (setPoint) and
    // returns 1.
    virtual unsigned addPoint(const Point2D& point);
    // Stops following the point with that number; the others go on. Nothing for a number not
    // followed. The default resets the stage for number 1.
    virtual void removePoint(unsigned number);
    // Picks the point with that number again at point, as setPoint picks P1 (a new key frame; a
    // lost point is found again); the others go on. Nothing for a number not followed. The
    // default is setPoint for number 1.
    virtual void movePoint(unsigned number, const Point2D& point);

    // Persistent form: "Process", the base part.
    template <class Archive> void serialize(Archive& archive, unsigned version);
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(PointSource)
