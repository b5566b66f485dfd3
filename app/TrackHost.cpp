/*
 * Forwards to one FrameStep built on the project's output and tracking; a pick reaches the project
 * first, so that the chain then runs with it.
 */
#include "app/TrackHost.h"

#include "app/Project.h"
#include "process/Output.h"
#include "process/records/Recording.h"

TrackHost::TrackHost(Project& project)
    : project(project), step(project.getOutput(), project.getTracking()) {}

TrackHost::~TrackHost() {
    // The project outlives the host, so its Recording must not keep pointing at the host's frame.
    project.getOutput().getRecording().setSourceFrame(nullptr);
}

void TrackHost::processImage() {
    step.process();
}

void TrackHost::processOnce() {
    step.processOnce();
}

void TrackHost::setPoint(const Point2D& point) {
    project.pick(point);
    processImage();
}

unsigned TrackHost::addPoint(const Point2D& point) {
    return project.getOutput().addPoint(point);
}
