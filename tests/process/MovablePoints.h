/*
 * Keeps a list of numbered points in memory and answers the point-source calls from it, ending the
 * chain and leaving frames untouched. Tests change the list through the interface or directly, for
 * instance to mark a point lost.
 */
#pragma once

#include "geometry/Point2D.h"
#include "process/PointSource.h"

#include <algorithm>
#include <vector>

// A data source of several points that the test places, numbers and loses, as the tracking
// stage numbers them: setPoint starts again at P1, addPoint numbers one above the highest used.
class MovablePoints : public PointSource {
public:
    MovablePoints() : PointSource("MovablePoints") {}

    const Process* getNext() const override { return nullptr; }
    Process* getNext() override { return nullptr; }
    void process(Image&) override {}
    bool getPoint(Point2D& point) const override {
        // Reports the first point in the list, whatever its number; if that one is lost, the
        // caller's point stays unchanged.
        if (points.empty() || points.front().lost)
            return false;
        point = points.front().position;
        return true;
    }
    void setPoint(const Point2D& point) override {
        points = {{1, point, false}};
        highest = 1;
    }
    void reset() override { points.clear(); }
    void getPoints(std::vector<FollowedPoint>& followed) const override { followed = points; }
    unsigned addPoint(const Point2D& point) override {
        points.push_back({++highest, point, false});
        return highest;
    }
    void removePoint(unsigned number) override {
        points.erase(
            std::remove_if(points.begin(), points.end(),
                           [number](const FollowedPoint& p) { return p.number == number; }),
            points.end());
    }
    // Also clears the lost mark; an unknown number changes nothing.
    void movePoint(unsigned number, const Point2D& point) override {
        for (FollowedPoint& followed : points)
            if (followed.number == number)
                followed = {number, point, false};
    }

    // The number must be in the list, as the search result is dereferenced unchecked.
    FollowedPoint& at(unsigned number) {
        return *std::find_if(points.begin(), points.end(),
                             [number](const FollowedPoint& p) { return p.number == number; });
    }

    std::vector<FollowedPoint> points;
    // Not lowered by removePoint or reset, so numbers are not reused until setPoint restarts at 1.
    unsigned highest = 0;
};
