#pragma once

#include "imaging/Image.h"
#include "process/FrameStep.h"

class Point2D;
class Project;

// What runs the chain in odrel-track: the project's chain on the current frame as the window
// does, measured with the project's scale, and nothing to show. The current frame is the
// project's Recording's source frame while the host lives.
class TrackHost {
public:
    // project is not owned and must outlive the host.
    explicit TrackHost(Project& project);
    ~TrackHost();
    TrackHost(const TrackHost&) = delete;
    TrackHost& operator=(const TrackHost&) = delete;

    // The current frame, as it came from the source.
    Image& getImage() { return step.getImage(); }
    // Runs the chain on a copy of the current frame, which stays as decoded: the frame of the
    // pick is processed again after the pick (FrameStep::process).
    void processImage();
    // Runs the chain on the current frame where nothing processes it again: in place, as the
    // window does with a camera frame, unless the image recording needs the frame as decoded
    // (it records the source frame). Nobody sees the frame, so it is prepared only where the
    // point is followed (Tracking's setWholeFramePrepared), again unless pictures are recorded.
    // The Records are the same either way (FrameStep::processOnce).
    void processOnce();
    // Picks the point on the current frame (Project::pick) and processes the frame again, as a
    // click in the window's view does.
    void setPoint(const Point2D& point);
    // Follows one more point from the current frame on (Output::addPoint), as a further click
    // in the window's view does, and returns its number; the caller processes the frame again
    // once it has added the frame's points.
    unsigned addPoint(const Point2D& point);

private:
    Project& project;
    FrameStep step;
};
