#pragma once

#include "imaging/Image.h"
#include "process/Host.h"

class Project;

// The host of odrel-track: runs the project's chain on the current frame as the window does,
// with the project's scale, and nothing to show.
class TrackHost : public Host {
public:
    // project is not owned and must outlive the host.
    explicit TrackHost(Project& project);
    ~TrackHost() override;

    Image& getImage() override { return image; }
    // Runs the chain on a copy of the current frame, which stays as decoded: the frame of the
    // pick is processed again after the pick.
    void processImage() override;
    // Runs the chain on the current frame where nothing processes it again: in place, as the
    // window does with a camera frame, unless the image recording needs the frame as decoded
    // (it records the host's frame). Nobody sees the frame, so it is prepared only where the
    // point is followed (Tracking's setWholeFramePrepared), again unless pictures are recorded.
    // The Records are the same either way.
    void processOnce();
    // Picks the point on the current frame (Project::pick) and processes the frame again, as a
    // click in the window's view does.
    void setPoint(const Point2D& point) override;
    double getAngle() const override;
    // The project's scale; std::runtime_error "Application::scaleToWCS - Invalid scale value"
    // (scaleToPCS alike) unless both of its numbers are above 0, as in the window.
    Vector2D scaleToWCS(const Vector2D& v) const override;
    Vector2D scaleToPCS(const Vector2D& v) const override;

private:
    Project& project;
    Image image;
};
