#pragma once

#include "geometry/Point2D.h"
#include "geometry/Vector2D.h"
#include "imaging/Image.h"
#include "process/PointSource.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

// A data source at the end of a chain whose point the test sets and moves; it counts the frames
// it is given and the points set on it. Persistent, so that a stage holding it can be saved and
// loaded like the program's stages holding their Tracking.
class MovablePoint : public PointSource {
public:
    // Without a point until one is set.
    MovablePoint() : PointSource("Movable") {}
    // With a point from the start (not counted as set).
    explicit MovablePoint(const Point2D& start) : MovablePoint() {
        point = start;
        hasPoint = true;
    }

    const Process* getNext() const override { return nullptr; }
    Process* getNext() override { return nullptr; }
    void process(Image&) override { ++frames; }
    bool getPoint(Point2D& p) const override {
        if (!hasPoint)
            return false;
        p.setX(point.getX());
        p.setY(point.getY());
        return true;
    }
    void setPoint(const Point2D& p) override {
        point = p;
        hasPoint = true;
        ++pointsSet;
    }
    // Takes the point away, as the tracking forgets its points.
    void reset() override {
        hasPoint = false;
        ++resets;
    }
    bool isLost() const override { return lost; }
    void moveBy(double dx, double dy) { point.translate(Vector2D(dx, dy)); }

    template <class Archive> void serialize(Archive& archive, unsigned) {
        archive& boost::serialization::make_nvp(
            "PointSource", boost::serialization::base_object<PointSource>(*this));
        archive& boost::serialization::make_nvp("Marker", marker);
    }

    Point2D point;
    bool hasPoint = false;
    bool lost = false; // what isLost answers
    int frames = 0;
    int pointsSet = 0;
    int resets = 0;
    int marker = 0; // stored with the source, to tell a loaded source by
};
