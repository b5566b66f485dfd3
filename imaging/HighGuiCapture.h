#pragma once

#include "imaging/Capture.h"

#include <opencv2/videoio.hpp>

// Frames of the imaging library's capture API, turned upside down. Without a device every
// query yields an empty Image; nothing is reported.
class HighGuiCapture : public Capture {
public:
    // Opens the first camera the library finds.
    HighGuiCapture();
    // Takes the frames of a source that is already opened (or failed to open).
    explicit HighGuiCapture(cv::VideoCapture source);
    ~HighGuiCapture() override;
    HighGuiCapture(const HighGuiCapture&) = delete;
    HighGuiCapture& operator=(const HighGuiCapture&) = delete;

    int getWidth() const override;
    int getHeight() const override;
    // A copy of the next frame, mirrored about its horizontal axis: the first row of the
    // library's frame becomes the last row of the picture. The frame carries the local time at
    // which the library gave it, to the microsecond.
    Image queryFrame() override;

private:
    cv::VideoCapture capture;
};
