#include "process/FrameStep.h"

#include "process/Output.h"
#include "process/records/Recording.h"
#include "process/tracking/Tracking.h"

FrameStep::FrameStep(Output& output, Tracking& tracking) : output(&output), tracking(&tracking) {
    output.getRecording().setSourceFrame(&image);
}

void FrameStep::setChain(Output& newOutput, Tracking& newTracking) {
    output = &newOutput;
    tracking = &newTracking;
    output->getRecording().setSourceFrame(&image);
}

void FrameStep::process() {
    unseen = false;
    work.copyFrom(image);
    output->process(work);
}

void FrameStep::processUnseen() {
    if (isImageRecorded()) {
        process();
        return;
    }
    const Tracking::UnseenFrames unseenFrames(*tracking);
    work.copyFrom(image, tracking->partRead(image));
    output->process(work);
    unseen = true;
}

void FrameStep::processOnce() {
    // The copy would cost a frame's allocation and its pages every frame that the reader does
    // not recycle, about a twentieth of a 640 x 480 frame's time.
    if (isImageRecorded()) {
        process();
        return;
    }
    const Tracking::UnseenFrames unseenFrames(*tracking);
    output->process(image);
    unseen = true;
}

bool FrameStep::isImageRecorded() const {
    return output->getRecording().isImageRecordingEnabled();
}
