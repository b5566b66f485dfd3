#pragma once

#include "geometry/LengthScale.h"
#include "imaging/Image.h"
#include "process/FrameStep.h"
#include "process/Output.h"
#include "process/tracking/Tracking.h"

#include <opencv2/core.hpp>

class Point2D;
class Preparation;

// Runs the frame path as the application and its image view do, without a window: the chain
// Output -> Recording -> Tracking -> Preparation wired as the application wires it (the current
// frame as the Recording's source frame), the application's default scale (120 units for 1600
// pixels at 45 degrees), and the view's pictures.
// processImage does per frame what the application and its view do for every frame: the current
// frame copied into the picture the view showed before (reused), the chain on it (FrameStep), that
// picture swapped into the view's (its zoom kept), then the zoomed part resized into the view's
// kept buffer and converted from BGR into the X server's BGRA layout, as the view draws it.
class BenchHost {
public:
    explicit BenchHost(cv::Size view);
    ~BenchHost();
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    // Makes frame the current frame; shares its pixels, which the frame path never changes.
    void showFrame(const cv::Mat& frame);

    // The current frame, as it came from the source.
    Image& getImage() { return step.getImage(); }
    void processImage();
    // Seeds the chain at point and processes the current frame again, as a click in the view.
    void setPoint(const Point2D& point);
    const LengthScale& getScale() const { return scale; }

    Output& getOutput() { return output; }
    Tracking& getTracking() { return tracking; }
    Preparation& getPreparation();
    // Whether processImage shows the frame (default on); off for frames the program processes
    // without drawing them, as when it plays a video as fast as possible: of such a frame only
    // what the chain reads is copied and prepared, around the followed point, and it is not
    // swapped into the view and prepares no view.
    void setViewPrepared(bool on) { viewPrepared = on; }

private:
    void prepareView();

    cv::Size viewSize;
    LengthScale scale;
    Tracking tracking;
    Output output;
    FrameStep step;
    Image shown;
    Image buffer;
    cv::Mat screen;
    bool viewPrepared = true;
};
