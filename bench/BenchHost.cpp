/*
 * Drives one frame through the chain and then through the drawing work of a view. showFrame sets
 * the frame, processImage runs the step on it, and the result is swapped into shown and scaled for
 * the screen. With the view switched off, only processUnseen runs.
 */
#include "bench/BenchHost.h"

#include "process/filters/Preparation.h"

#include <opencv2/imgproc.hpp>

#include <stdexcept>

// Members are built in the order the class declares them, so tracking and output must stay
// declared before step.
BenchHost::BenchHost(cv::Size view) : viewSize(view), step(output, tracking) {
    output.getRecording().setDataSource(&tracking);
    output.setLengthScale(&scale);
}

BenchHost::~BenchHost() = default;

void BenchHost::showFrame(const cv::Mat& frame) {
    Image(frame).swap(step.getImage());
}

void BenchHost::processImage() {
    if (!viewPrepared) {
        step.processUnseen();
        return;
    }
    step.process();
    Image& work = step.getWork();
    if (work.hasData()) {
        const bool zoomed = shown.hasData();
        // Read before the swap, after which shown holds the new picture; a zoom wholly outside
        // that picture is dropped.
        const cv::Rect zoom = shown.getROI();
        shown.swap(work);
        if (zoomed && (zoom & cv::Rect(0, 0, shown.get().cols, shown.get().rows)).area() > 0)
            shown.setROI(zoom);
    }
    prepareView();
}

void BenchHost::prepareView() {
    if (!shown.hasData())
        return;
    const cv::Mat source = shown.view();
    buffer.reserve(viewSize.width, viewSize.height, source.channels(), 0);
    cv::Mat target = buffer.view();
    cv::resize(source, target, target.size(), 0.0, 0.0, cv::INTER_LINEAR);
    // As the view fills its picture in the X server's layout (ScreenImage).
    if (target.channels() == 3)
        cv::cvtColor(target, screen, cv::COLOR_BGR2BGRA);
}

void BenchHost::setPoint(const Point2D& point) {
    output.setPoint(point);
    processImage();
}

Preparation& BenchHost::getPreparation() {
    auto* preparation = dynamic_cast<Preparation*>(tracking.getNext());
    // The cast gives null both for a missing next stage and for one of another type.
    if (!preparation)
        throw std::logic_error("BenchHost::getPreparation - no preparation");
    return *preparation;
}
