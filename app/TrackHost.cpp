#include "app/TrackHost.h"

#include "app/Project.h"
#include "geometry/Vector2D.h"
#include "process/Recording.h"
#include "process/Tracking.h"

#include <stdexcept>

TrackHost::TrackHost(Project& project) : project(project) {}

TrackHost::~TrackHost() = default;

void TrackHost::processImage() {
    Image copy(image);
    project.getOutput().process(copy);
}

void TrackHost::processOnce() {
    // The copy costs a frame's allocation and its pages every frame, about a twentieth of a
    // 640 x 480 frame's time.
    if (project.getOutput().getRecording().isImageRecordingEnabled()) {
        processImage();
        return;
    }
    const Tracking::UnseenFrames unseen(project.getTracking());
    project.getOutput().process(image);
}

void TrackHost::setPoint(const Point2D& point) {
    project.pick(point);
    processImage();
}

double TrackHost::getAngle() const {
    return project.angle;
}

Vector2D TrackHost::scaleToWCS(const Vector2D& v) const {
    if (!(project.m > 0 && project.n > 0))
        throw std::runtime_error("Application::scaleToWCS - Invalid scale value");
    return v * (project.m / project.n);
}

Vector2D TrackHost::scaleToPCS(const Vector2D& v) const {
    if (!(project.m > 0 && project.n > 0))
        throw std::runtime_error("Application::scaleToPCS - Invalid scale value");
    return v * (project.n / project.m);
}
