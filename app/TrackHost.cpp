#include "app/TrackHost.h"

#include "app/Project.h"
#include "process/Recording.h"
#include "process/Tracking.h"

TrackHost::TrackHost(Project& project) : project(project) {
    project.getOutput().getRecording().setSourceFrame(&image);
}

TrackHost::~TrackHost() {
    project.getOutput().getRecording().setSourceFrame(nullptr);
}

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
