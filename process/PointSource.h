#pragma once

#include "process/Process.h"

#include <boost/serialization/assume_abstract.hpp>

class Point2D;

// A stage that follows or records one point.
class PointSource : public Process {
public:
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

    // Persistent form: "Process", the base part.
    template <class Archive> void serialize(Archive& archive, unsigned version);
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(PointSource)
