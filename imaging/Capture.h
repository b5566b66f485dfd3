#pragma once

#include "imaging/Image.h"

// A source of frames: a camera, or any other device or file that yields pictures one by one.
// The application only asks for the next frame; how the frames are produced is the source's own.
class Capture {
public:
    virtual ~Capture() = default;

    // Size of the source's frames in pixels; 0 when it is not known (no device).
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    // The next frame as a picture of its own, or an empty Image when the source gives none.
    virtual Image queryFrame() = 0;
};
