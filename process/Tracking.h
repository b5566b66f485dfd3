#pragma once

#include "geometry/Point2D.h"
#include "geometry/Vector2D.h"
#include "process/PointSource.h"
#include "process/Preparation.h"
#include "process/Tracker.h"

#include <cstddef>
#include <memory>
#include <vector>

class TrackingDialog;

// The innermost point source: follows the user's point through the prepared frames. The point
// is surrounded by a cluster of random points in a square window; the tracker follows the
// cluster for one frame, the point moves by the cluster's dominant displacement, and a new
// cluster is seeded around the moved point.
class Tracking : public PointSource {
public:
    // The dialog actions: Update carries the tracking dialog's values into the stage and its
    // tracker, UpdateTermCriteria the termination-criteria dialog's values into the tracker's
    // criteria; both then have the host process its current frame again.
    class Update;
    class UpdateTermCriteria;

    // Search window 24, pyramid level 3, criteria "Limit Both" with 20 iterations and epsilon
    // 0.03, cluster window 20, density 0.3, range 10. Seeds the standard random generator with
    // the object's address.
    Tracking();
    ~Tracking() override;

    const Process* getNext() const override { return &preparation; }
    Process* getNext() override { return &preparation; }
    // Creates the tracking dialog on first use, loads the settings into it and its
    // termination-criteria dialog (which schedules one apply in each) and shows it.
    void setup() override;
    // Prepares the frame in place, runs the tracker on it and moves the point by the dominant
    // displacement of the cluster points found before and after the step.
    void process(Image& image) override;
    // True, with the point, while at least one of the tracker's points is found.
    bool getPoint(Point2D& point) const override;
    // Seeds a new cluster around the point, the point itself last.
    void setPoint(const Point2D& point) override;
    // Empties the tracker; getPoint then answers false until the next setPoint.
    void reset() override;

    // Null before the first setup().
    TrackingDialog* getDialog() const { return dialog.get(); }
    const Tracker& getTracker() const { return tracker; }
    Tracker& getTracker() { return tracker; }
    // Side in pixels of the square window in which the cluster is seeded.
    unsigned getClusterWinSize() const { return clusterWinSize; }
    void setClusterWinSize(unsigned size) { clusterWinSize = size; }
    // Share of the window's pixels that receive a cluster point.
    double getClusterDensity() const { return clusterDensity; }
    void setClusterDensity(double density) { clusterDensity = density; }
    // Width in pixels of the bins of the dominant displacement; 0 acts as 1.
    unsigned getPixelRange() const { return pixelRange; }
    void setPixelRange(unsigned range) { pixelRange = range; }

    // The dominant value of one component (0 = x, 1 = y) of the displacements, which must not
    // be empty: sorted by that component, cut into bins of width range (0 acts as 1) that start
    // at the smallest value (bin 0 up to and including it plus range, each further bin the next
    // range above), the median of the bin holding the most values (the lowest of bins holding
    // equally many). Leaves the displacements sorted by that component.
    static double dominantComponent(std::vector<Vector2D>& displacements, int component,
                                    unsigned range);

    // Persistent form: "PointSource", "Preparation", "Tracker", "ClusterWinSize",
    // "ClusterDensity", "PixelRange". The point is not stored and the loaded tracker has no
    // points, so a loaded stage reports no point until the next setPoint.
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    // A tracker point found before a step, by its index among the tracker's points.
    struct Recorded {
        std::size_t index;
        Vector2D position;
    };

    Preparation preparation;
    Tracker tracker;
    Point2D point;
    unsigned clusterWinSize = 20;
    unsigned pixelRange = 10;
    double clusterDensity = 0.3;
    std::unique_ptr<TrackingDialog> dialog;

    // Work areas of a step, kept from frame to frame.
    std::vector<Recorded> recorded;
    std::vector<Vector2D> displacements;
};
