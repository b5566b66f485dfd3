#pragma once

#include "imaging/Image.h"
#include "process/Host.h"

class Project;

// The host of odrel-track: runs the project's chain on the current frame as the window does
// with a video frame (on a deep copy, so that the frame stays as decoded for the image
// recording), with the project's scale, and nothing to show.
class TrackHost : public Host {
public:
    // project is not owned and must outlive the host.
    explicit TrackHost(Project& project);
    ~TrackHost() override;

    Image& getImage() override { return image; }
    void processImage() override;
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
