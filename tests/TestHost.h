#pragma once

#include "geometry/LengthScale.h"
#include "imaging/Image.h"
#include "process/Output.h"
#include "process/Process.h"
#include "process/records/Recording.h"

#include <functional>

// What the program that runs a chain hands to its stages and dialogs, for tests: the current
// frame, the scale (120 length units for 1600 pixels at 45 degrees, as the application starts),
// and running a chain on a copy of the frame when asked to process it again.
class TestHost {
public:
    TestHost() = default;
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Hands the current frame to the recording as its source frame.
    void serve(Recording& recording) { recording.setSourceFrame(&image); }
    // Hands the scale to the output, and the current frame to its recording.
    void serve(Output& output) {
        output.setLengthScale(&scale);
        serve(output.getRecording());
    }

    void processImage() {
        ++processed;
        if (!chain)
            return;
        Image frame(image);
        chain->process(frame);
        result.swap(frame);
    }
    // processImage, as the dialogs' actions take it.
    std::function<void()> processing() {
        return [this] { processImage(); };
    }
    // The scale, as the dialogs that convert lengths take it.
    std::function<const LengthScale&()> scaleSource() const {
        return [this]() -> const LengthScale& { return scale; };
    }

    Image image;  // the current frame
    Image result; // the last frame the chain produced
    Process* chain = nullptr;
    LengthScale scale;
    int processed = 0; // calls of processImage
};
