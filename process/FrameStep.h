#pragma once

#include "imaging/Image.h"

class Output;
class Tracking;

// One frame through the chain, written once for every program that runs it (the window, odrel-
// track, the benchmark). The current frame stays as it came from its source, so that it can be
// processed again after a click or a change of settings; the chain works on a copy in a picture
// that is reused, so that frames of one size are processed without allocating. The chain's
// Recording takes the current frame as its source frame; a host whose chain outlives the step
// clears that itself.
class FrameStep {
public:
    // output and tracking are the chain's outermost stage and its tracking stage; not owned.
    FrameStep(Output& output, Tracking& tracking);
    FrameStep(const FrameStep&) = delete;
    FrameStep& operator=(const FrameStep&) = delete;

    // Works with another chain from now on (a project opened in its place).
    void setChain(Output& output, Tracking& tracking);
    Output& getOutput() { return *output; }

    // The current frame, as it came from the source.
    Image& getImage() { return image; }
    // The picture the chain worked on last: after process() the processed frame. A view swaps
    // it with the picture it showed before, which the next step refills.
    Image& getWork() { return work; }

    // Copies the whole current frame into the work picture and runs the chain on it.
    void process();
    // For a frame nobody sees: of its pixels only those the chain reads are copied, and it is
    // prepared only where the point is followed (Tracking's setWholeFramePrepared), which finds
    // the same points. A frame that recorded pictures are made of is processed whole.
    void processUnseen();
    // For a frame nothing processes again: the chain works on the current frame itself, without
    // a copy, prepared only where the point is followed; with image recording, which records
    // the frame as it came, as process() does.
    void processOnce();
    // Whether the current frame went through the chain unseen (processUnseen, processOnce) since
    // it was last processed whole.
    bool wasUnseen() const { return unseen; }

private:
    bool isImageRecorded() const;

    Output* output;
    Tracking* tracking;
    Image image;
    Image work;
    bool unseen = false;
};
